// The JSON report of a launch.
#include <quendar_ide/events.h>
#include <quendar_ide/json.h>
#include <quendar_ide/lines.h>

#include <gtest/gtest.h>

namespace {

using quendar_ide::json_string;
using quendar_ide::outcome_json;

// Bytes stay as they are only where they form well-formed UTF-8. In any other sequence each byte
// stands for the code point of its own value, written as two bytes: the cut sequence e2 82 becomes
// U+00E2 U+0082, that is c3 a2 c2 82.
TEST(IdeJson, StringsKeepUtf8AndTakeOtherBytesAsLatin1) {
    struct Case {
        std::string bytes;
        std::string json;
    };
    // Inputs with a NUL inside need the explicit length, since a plain literal would end at the
    // NUL.
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        // Control characters escaped, DEL (legal in JSON) kept.
        {std::string("\t\x01\x7f", 3), "\"\\t\\u0001\x7f\""},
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

// The lines of `output` fed to a splitter in pieces of `piece` bytes.
std::vector<std::string> lines_of(std::string_view output, size_t piece) {
    std::vector<std::string> lines;
    // The lambda copies each view into a string of its own, so the result does not depend on how
    // long the splitter keeps the bytes.
    quendar_ide::LineSplitter splitter([&](std::string_view line) { lines.emplace_back(line); });
    // piece must be above zero or the loop never advances. substr shortens the last piece, and an
    // empty output adds nothing at all.
    for (size_t at = 0; at < output.size(); at += piece) splitter.add(output.substr(at, piece));
    // A last line without a newline comes out only here: "a\r\nb" would otherwise lose its "b".
    splitter.finish();
    return lines;
}

TEST(IdeJson, LinesWithoutTheirEndsHoweverTheOutputIsCut) {
    using V = std::vector<std::string>;
    struct Case {
        std::string output;
        V lines;
    };
    // CR is dropped only directly before LF. Inside a line, or at the end of the output with no LF
    // after it, it belongs to the line.
    const Case cases[] = {
        {"", {}},
        {"a\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"\n\n", {"", ""}},
        {"a\rb\n", {"a\rb"}},
        {"last\r", {"last\r"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
    };
    for (const Case& c : cases) {
        // Every cut position gets its turn: pieces of 2 split "a\r\nb" between CR and LF. The + 1
        // gives the empty output one round too.
        for (size_t piece = 1; piece <= c.output.size() + 1; ++piece) {
            EXPECT_EQ(lines_of(c.output, piece), c.lines) << c.output << " in pieces of " << piece;
        }
    }
}

TEST(IdeJson, AnOverlongLineGoesOnInPiecesSoNothingPilesUp) {
    constexpr size_t max = quendar_ide::LineSplitter::max_line;
    // The run of 2 * max + 5 bytes yields two full pieces and five bytes over, and "end" comes
    // from finish(). A piece size of exactly max lets cuts in the input fall on the splitter's own
    // limit.
    const std::string output = std::string(2 * max + 5, 'x') + "\nend";
    for (size_t piece : {size_t{1000}, max, output.size()}) {
        const std::vector<std::string> lines = lines_of(output, piece);
        // Fatal, because the checks below index four lines.
        ASSERT_EQ(lines.size(), 4u) << piece;
        EXPECT_EQ(lines[0].size(), max);
        EXPECT_EQ(lines[1].size(), max);
        EXPECT_EQ(lines[2], "xxxxx");
        EXPECT_EQ(lines[3], "end");
    }
}

TEST(IdeJson, EventsAreCompactObjectsAndNonUtf8LinesCarryTheirBytes) {
    using namespace quendar_ide;
    EXPECT_EQ(started_event(42), "{\"event\":\"started\",\"pid\":42}");
    EXPECT_EQ(completion_event({0x2001, 7, -9}),
              "{\"event\":\"completion\",\"message\":8193,\"wparam\":7,\"lparam\":-9}");
    LaunchOutcome ended;
    ended.exit_code = 255;
    ended.return_code = -1;
    EXPECT_EQ(exit_event(ended), "{\"event\":\"exit\",\"return_code\":-1,\"exit_code\":255}");
    // return_code is left unset here and appears as null, not as 0, which would read as success.
    EXPECT_EQ(exit_event(LaunchOutcome{.exit_code = 137}),
              "{\"event\":\"exit\",\"return_code\":null,\"exit_code\":137}");

    struct Case {
        std::string line;
        std::string event;
    };
    // "base64" is present only when the line is not UTF-8. The bytes ff fe give the six-bit groups
    // 63, 63, 56, hence "//4=".
    const Case cases[] = {
        {"caf\xc3\xa9 \"q\"", "{\"event\":\"output\",\"line\":\"caf\xc3\xa9 \\\"q\\\"\"}"},
        {"", "{\"event\":\"output\",\"line\":\"\"}"},
        // Latin-1 é: legible in "line", exact in "base64" (63 61 66 e9).
        {"caf\xe9", "{\"event\":\"output\",\"line\":\"caf\xc3\xa9\",\"base64\":\"Y2Fm6Q==\"}"},
        {"\xff\xfe", "{\"event\":\"output\",\"line\":\"\xc3\xbf\xc3\xbe\",\"base64\":\"//4=\"}"},
        {"\x80\x81\x82", "{\"event\":\"output\",\"line\":\"\xc2\x80\xc2\x81\xc2\x82\",\"base64\":\"gIGC\"}"},
    };
    for (const Case& c : cases) EXPECT_EQ(output_event(c.line), c.event);
}

TEST(IdeJson, WholeObjectWithAndWithoutReport) {
    quendar_ide::LaunchOutcome full;
    full.exit_code = 7;
    full.return_code = -1;
    full.completion = quendar_ide::Completion{0x2001, 0, 9};
    full.reply = std::vector<uint8_t>{0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
    // f6 alone is not UTF-8 and comes out as c3 b6. The final newline ends the second line and
    // adds no empty third one.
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
    // final_code() prefers the return code and falls back on the exit code: full gives -1, not 7.
    EXPECT_EQ(bare.final_code(), 139);
    EXPECT_EQ(full.final_code(), -1);
}

}  // namespace
