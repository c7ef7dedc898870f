// The JSON report of a launch.
#include <quendar_ide/json.h>

#include <gtest/gtest.h>

namespace {

using quendar_ide::json_string;
using quendar_ide::outcome_json;
using quendar_ide::split_lines;

TEST(IdeJson, StringsKeepUtf8AndTakeOtherBytesAsLatin1) {
    struct Case {
        std::string bytes;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {std::string("\t\x01\x7f", 3), "\"\\u0009\\u0001\\u007f\""},
        {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},           // UTF-8 kept
        {"caf\xe9", "\"caf\xc3\xa9\""},                           // Latin-1 é
        {"\xe2\x82\xac", "\"\xe2\x82\xac\""},                     // euro sign, 3 bytes
        {"\xe2\x82", "\"\xc3\xa2\xc2\x82\""},                     // cut sequence
        {"\xc0\xaf", "\"\xc3\x80\xc2\xaf\""},                     // overlong form
        {"\xed\xa0\x80", "\"\xc3\xad\xc2\xa0\xc2\x80\""},         // surrogate
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},             // 4 bytes
        {std::string("a\0b", 3), "\"a\\u0000b\""},
    };
    for (const Case& c : cases) EXPECT_EQ(json_string(c.bytes), c.json) << c.json;
}

TEST(IdeJson, LinesWithoutTheirEnds) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(split_lines(""), V{});
    EXPECT_EQ(split_lines("a\n"), V{"a"});
    EXPECT_EQ(split_lines("a\r\nb"), (V{"a", "b"}));
    EXPECT_EQ(split_lines("\n\n"), (V{"", ""}));
    EXPECT_EQ(split_lines("a\rb\n"), V{"a\rb"});
}

TEST(IdeJson, WholeObjectWithAndWithoutReport) {
    quendar_ide::LaunchOutcome full;
    full.exit_code = 7;
    full.return_code = -1;
    full.completion = quendar_ide::Completion{0x2001, 0, 9};
    full.reply = std::vector<uint8_t>{0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
    full.output = "one\ntw\xf6\n";
    EXPECT_EQ(outcome_json(full),
              "{\"return_code\": -1, \"exit_code\": 7, "
              "\"completion\": {\"message\": 8193, \"wparam\": 0, \"lparam\": 9}, "
              "\"reply_hex\": \"00000000ffffffff\", \"output\": [\"one\", \"tw\xc3\xb6\"]}");

    quendar_ide::LaunchOutcome bare;
    bare.exit_code = 139;
    EXPECT_EQ(outcome_json(bare),
              "{\"return_code\": null, \"exit_code\": 139, \"completion\": null, "
              "\"reply_hex\": null, \"output\": []}");
    EXPECT_EQ(bare.final_code(), 139);
    EXPECT_EQ(full.final_code(), -1);
}

}  // namespace
