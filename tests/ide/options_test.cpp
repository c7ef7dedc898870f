// qlaunch's command line.
#include "options.h"

#include <gtest/gtest.h>

namespace {

using qlaunch::parse_options;
using Args = std::vector<std::string>;

TEST(IdeOptions, EveryFlag) {
    // The last words come after PROGRAM on purpose: "--not-a-flag" would be an unknown option if
    // it stood before "prog".
    auto o = parse_options({"--launcher", "/x/wexec", "--lib", "a.lbr", "--lib", "b.lbr",
                            "--hook", "h", "--no-link", "--no-report", "--reply-size", "0",
                            "--json", "prog", "--not-a-flag", "w"});
    // Fatal, since the checks below read the parsed options and a failed parse has none.
    ASSERT_TRUE(o) << o.error();
    EXPECT_EQ(*o->launcher, "/x/wexec");
    EXPECT_EQ(o->libraries, (Args{"a.lbr", "b.lbr"}));
    EXPECT_EQ(o->hook, "h");
    EXPECT_FALSE(o->link);
    EXPECT_FALSE(o->report);
    EXPECT_EQ(o->reply_size, 0u);
    EXPECT_TRUE(o->json);
    EXPECT_EQ(o->program, "prog");
    // Words after PROGRAM belong to the tail, flags or not.
    EXPECT_EQ(o->words, (Args{"--not-a-flag", "w"}));
}

TEST(IdeOptions, Defaults) {
    auto o = parse_options({"prog"});
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->launcher);
    EXPECT_TRUE(o->link);
    EXPECT_TRUE(o->report);
    // Eight bytes are just enough for a reply that carries the return code in its last four.
    EXPECT_EQ(o->reply_size, 8u);
    EXPECT_FALSE(o->json);
    EXPECT_TRUE(o->words.empty());
}

// A file given by either option replaces the request that PROGRAM and its words would describe, so
// a missing PROGRAM is no error here.
TEST(IdeOptions, RequestFilesNeedNoProgram) {
    auto request = parse_options({"--request", "r.bin"});
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(*request->request_file, "r.bin");
    auto raw = parse_options({"--raw-block", "b.bin", "--json"});
    ASSERT_TRUE(raw) << raw.error();
    EXPECT_EQ(*raw->raw_block_file, "b.bin");
}

// -h, --help and --version end the parse wherever they stand among the
// options; after PROGRAM they are words of its tail.
TEST(IdeOptions, HelpAndVersion) {
    struct Case {
        Args args;
        bool help, version;
    };
    // In the second case "--bogus" is not reported, because the parse has already ended at --help.
    // In the last one both flags follow "prog" and leave help and version false.
    const Case cases[] = {
        {{"-h"}, true, false},
        {{"--help", "--bogus"}, true, false},
        {{"--no-link", "--version", "prog"}, false, true},
        {{"prog", "-h", "--version"}, false, false},
    };
    for (const Case& c : cases) {
        auto o = parse_options(c.args);
        ASSERT_TRUE(o) << c.args[0] << ": " << o.error();
        EXPECT_EQ(o->help, c.help) << c.args[0];
        EXPECT_EQ(o->version, c.version) << c.args[0];
    }
    auto tail = parse_options({"prog", "-h"});
    EXPECT_EQ(tail->words, (Args{"-h"}));
}

// With --dap, --launcher is the one other option accepted; the error cases below refuse a PROGRAM,
// --events and --request beside it.
TEST(IdeOptions, TheAdapterNeedsNoProgram) {
    auto o = parse_options({"--dap", "--launcher", "/x/wexec"});
    ASSERT_TRUE(o) << o.error();
    EXPECT_TRUE(o->dap);
    EXPECT_EQ(o->launcher, "/x/wexec");
}

TEST(IdeOptions, ErrorsNameTheArgument) {
    struct Case {
        Args args;
        const char* names;
    };
    // names is text that must occur somewhere in the message, not the whole message. "--lib"
    // stands last and so lacks its value. Reply sizes must be unsigned numbers in range:
    // 99999999999 is more than 32 bits can hold. After "--" the next word is PROGRAM, which a raw
    // block does not allow.
    const Case cases[] = {
        {{}, "PROGRAM"},
        {{"--json"}, "PROGRAM"},
        {{"--bogus", "p"}, "--bogus"},
        {{"--lib"}, "--lib"},
        {{"--reply-size", "x", "p"}, "--reply-size"},
        {{"--reply-size", "-1", "p"}, "--reply-size"},
        {{"--reply-size", "99999999999", "p"}, "--reply-size"},
        {{"--request", "a", "--raw-block", "b"}, "exclude"},
        {{"--request", "r.bin", "prog"}, "PROGRAM prog given with --request"},
        {{"--raw-block", "b.bin", "--", "prog", "w"}, "PROGRAM prog given with --raw-block"},
        {{"--lib", "a.lbr", "--request", "r.bin"}, "--lib"},
        {{"--no-link", "--raw-block", "b.bin"}, "--no-link"},
        {{"-x", "prog"}, "unknown option -x"},
        {{"--json", "--events", "prog"}, "--json and --events exclude each other"},
        {{"--dap", "prog"}, "--dap takes no PROGRAM"},
        {{"--dap", "--events"}, "--dap goes with --launcher only"},
        {{"--dap", "--request", "r.bin"}, "--dap goes with --launcher only"},
    };
    for (const Case& c : cases) {
        auto o = parse_options(c.args);
        // error() may be read only from a failed parse, so an unexpected success has to stop the
        // test here.
        ASSERT_FALSE(o) << c.names;
        EXPECT_NE(o.error().find(c.names), std::string::npos) << o.error();
    }
}

}  // namespace
