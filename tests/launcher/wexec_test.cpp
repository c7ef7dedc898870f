// WEXEC end to end: the real launcher on requests posted through the channel,
// with stand-in programs, libraries and a hook.
#include "launch_harness.h"

#include <launcher/request_block.h>
#include <routines/channel_block.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace launch_test {
namespace {

using ::testing::HasSubstr;

// Compared with the complete output, so a single extra character from wexec fails the test.
const std::string standalone_message =
    "Quendar: This executable forms part of Quendar and should not be run from the command "
    "line.\nContact Technical Support if you received this message whilst using Quendarix.\n";

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        setenv(name, value.c_str(), 1);
    }
    // Removes the variable instead of restoring an earlier value, so two objects for the same name
    // must not be nested.
    ~ScopedEnv() { unsetenv(name_); }

private:
    // Only the pointer is kept, and the destructor still uses it, so the name has to outlive the
    // object. The tests pass literals.
    const char* name_;
};

// Skips the header that launch keeps in `reply`. When no block was taken back the result is empty,
// the same as for a reply without data, so a test that must tell them apart checks the completion
// too.
std::vector<uint8_t> reply_data(const Outcome& out) {
    if (out.reply.size() < routines::channel_block::header_size) return {};
    return {out.reply.begin() + routines::channel_block::header_size, out.reply.end()};
}

// The same bytes launch puts into the reply block before posting it; the two have to be changed
// together.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(0xA0 + i);
    return p;
}

// "12ab" shows that leading digits are not enough: the whole text has to be a number before it is
// taken as a channel.
TEST(StandAlone, BlankOrNonNumericCommandLineShowsTheMessage) {
    for (const std::string command_line : {"", "   ", "letters", "12ab"}) {
        const Outcome out = launch_with_command_line(command_line);
        EXPECT_EQ(out.exit_code, 1u) << command_line;
        EXPECT_EQ(out.output, standalone_message) << command_line;
    }
}

TEST(Run, ProgramRunsWithItsTailAndTheReplyCarriesItsCode) {
    ScopedEnv result("QUENDAR_LAUNCH_RESULT", "7");
    const Outcome out = launch(Request().program("PROG").tail("first second"));
    EXPECT_EQ(out.exit_code, 7u);
    EXPECT_EQ(out.log, (std::vector<std::string>{"program\tPROG\tfirst second"}));
    ASSERT_TRUE(out.completion);
    EXPECT_EQ(out.completion->wparam, 0u);
    // The message names the channel by the read handle that launch wrote into the request.
    EXPECT_EQ(out.completion->lparam, static_cast<intptr_t>(out.reply_channel));
    std::vector<uint8_t> want = pattern(8);
    // The code goes into bytes 4 to 7 and the first four stay as posted: A0 A1 A2 A3 00 00 00 07.
    // The length is given because the literal contains NULs.
    std::memcpy(want.data() + 4, "\x00\x00\x00\x07", 4);
    EXPECT_EQ(reply_data(out), want);
}

// 300 is 0x012C and arrives as 00 00 01 2C. The reply is 12 bytes long so that the four bytes
// after the code can be seen to stay untouched.
TEST(Run, ReturnCodeTravelsMostSignificantByteFirst) {
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"1", {0, 0, 0, 1}}, {"-1", {0xFF, 0xFF, 0xFF, 0xFF}}, {"300", {0, 0, 1, 0x2C}}};
    for (const auto& [code, bytes] : cases) {
        ScopedEnv result("QUENDAR_LAUNCH_RESULT", code);
        const Outcome out = launch(Request().program("PROG"), {.reply_size = 12});
        std::vector<uint8_t> want = pattern(12);
        std::copy(bytes.begin(), bytes.end(), want.begin() + 4);
        EXPECT_EQ(reply_data(out), want) << code;
        // The exit code keeps the low byte only: 300 ends as 44 and -1 as 255, while the reply
        // carries the full value.
        EXPECT_EQ(out.exit_code, static_cast<uint32_t>(std::atoi(code)) & 0xFF) << code;
    }
}

// Leading spaces and NULs, either padding and an upper-case LBR extension lead to the same
// program. The last three names merely resemble tool names and have to run as programs.
TEST(Run, ProgramFieldForms) {
    const std::pair<Request, const char*> cases[] = {
        {Request().program("  PROG", '\0'), "PROG"},
        {Request().program(std::string("\0\0PROG", 6), '\0'), "PROG"},
        {Request().program("PROG", ' '), "PROG"},
        {Request().program("PROG.LBR"), "PROG"},
        {Request().program("KORVAX"), "KORVAX"},
        {Request().program("KORV"), "KORV"},
        {Request().program("TRAV"), "TRAV"},
    };
    // Taken by value: the table is const, and tail() changes the request it is called on.
    for (auto [request, program] : cases) {
        const Outcome out = launch(request.tail("t"));
        ASSERT_EQ(out.log.size(), 1u) << program;
        EXPECT_EQ(out.log[0], std::string("program\t") + program + "\tt") << program;
    }
}

// A library that is missing or unusable is passed over, and the run still ends with 0. The field
// holds 260 characters: after 255 spaces "a.lbr" just fits, after 256 its last letter is lost and
// the name is not found.
TEST(Run, LibrariesLoadInListOrderBeforeTheProgram) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a.lbr   b.lbr", {"library\ta.lbr", "library\tb.lbr"}},
        {"  c.lbr a.lbr      b.lbr", {"library\tc.lbr", "library\ta.lbr", "library\tb.lbr"}},
        {"", {}},
        {"missing.lbr notalib.lbr b.lbr", {"library\tb.lbr"}},
        {std::string(256, ' ') + "a.lbr", {}},  // cut at the field's end: "a.lb"
        {std::string(255, ' ') + "a.lbr", {"library\ta.lbr"}},
        {std::string(260, 'n'), {}},
    };
    for (const auto& [list, loaded] : cases) {
        const Outcome out = launch(Request().program("PROG").tail("t").libraries(list));
        std::vector<std::string> want = loaded;
        // Libraries and program write to the same log, so one comparison checks both the order
        // among the libraries and that the program comes last.
        want.push_back("program\tPROG\tt");
        EXPECT_EQ(out.log, want) << list;
        EXPECT_EQ(out.exit_code, 0u) << list << out.output;
    }
}

// The hook's line shows the name as it was before the change and the program's line the name after
// it, so the hook has to run first and share its buffer with the call.
TEST(Run, HookSeesNameAndTailAndMayChangeTheName) {
    ScopedEnv rename("QUENDAR_HOOK_NAME", "OTHER");
    const Outcome out = launch(Request().program("PROG").tail("arg").hook("HOOK"));
    EXPECT_EQ(out.log, (std::vector<std::string>{"hook\tPROG\targ", "program\tOTHER\targ"}));
}

// The choice between tool and program is made on the base name's place as
// it was found before the hook: a hook that writes a tool's name into the
// buffer has that name called as a program, outside the tool runner, so the
// tool's own result is not adjusted.
TEST(Run, HookWritingAToolNameHasItCalledAsAProgram) {
    ScopedEnv rename("QUENDAR_HOOK_NAME", "KORVA");
    ScopedEnv result("QUENDAR_TOOL_RESULT", "200");
    const Outcome out = launch(Request().program("PROG").tail("arg").hook("HOOK"));
    EXPECT_EQ(out.log, (std::vector<std::string>{"hook\tPROG\targ"}));
    // The tool runner would have turned 200 into 72, so the unchanged value shows that it was not
    // used.
    EXPECT_EQ(out.exit_code, 200u);
    // Fatal on purpose: without a completion launch takes no reply back here, and index 7 below
    // would lie outside an empty vector.
    ASSERT_TRUE(out.completion);
    EXPECT_EQ(reply_data(out)[7], 200);
}

// The log has no line from a hook, and the program still gets its name and tail unchanged.
TEST(Run, MissingHookIsSkipped) {
    const Outcome out = launch(Request().program("PROG").tail("t").hook("NOHOOK"));
    EXPECT_EQ(out.log, (std::vector<std::string>{"program\tPROG\tt"}));
}

TEST(Run, MissingProgramEndsWithARunTimeErrorCodeAndSaysSo) {
    const Outcome out = launch(Request().program("NOSUCHPROG"));
    EXPECT_EQ(out.exit_code, 114u);
    EXPECT_THAT(out.output, HasSubstr("NOSUCHPROG"));
    std::vector<uint8_t> want = pattern(8);
    // 0x72 is 114, the same value as the exit code: a program that cannot be found is still
    // reported through the reply.
    std::memcpy(want.data() + 4, "\x00\x00\x00\x72", 4);
    EXPECT_EQ(reply_data(out), want);
}

// The length 5 keeps the NUL and the "c" in the request, so the log shows that wexec cut the tail
// and not the test.
TEST(Run, CommandLineIsTheTailUpToItsFirstNul) {
    EXPECT_EQ(launch(Request().program("PROG").tail(std::string("a b\0c", 5))).log,
              (std::vector<std::string>{"program\tPROG\ta b"}));
    // An empty tail leaves the command line as it was: the launcher's own.
    const Outcome out = launch(Request().program("PROG").tail(""));
    ASSERT_EQ(out.log.size(), 1u);
    // Asks whether the line starts with this text. What follows is the launcher's own command
    // line, which contains the build directory and a channel number.
    EXPECT_EQ(out.log[0].rfind("program\tPROG\t", 0), 0u);
}

// The program still runs and its code becomes the exit code. launch can read the reply back
// without a completion, because wexec was told not to report.
TEST(Report, NoReportWhenEitherFieldIsZero) {
    ScopedEnv result("QUENDAR_LAUNCH_RESULT", "3");
    for (const Options& options : {Options{.no_window = true}, Options{.no_reply = true}}) {
        const Outcome out = launch(Request().program("PROG"), options);
        EXPECT_EQ(out.exit_code, 3u);
        EXPECT_FALSE(out.completion);
        EXPECT_EQ(reply_data(out), pattern(8));  // untouched in its channel
    }
}

// A reply channel that cannot be read is neither written nor announced: the
// IDE learns the outcome from the launcher's end.
TEST(Report, UnreadableReplyChannelGivesNoCompletion) {
    ScopedEnv result("QUENDAR_LAUNCH_RESULT", "5");
    const Outcome out = launch(Request().program("PROG").tail("t"), {.reply_field = 999});
    EXPECT_EQ(out.exit_code, 5u);
    EXPECT_EQ(out.log, (std::vector<std::string>{"program\tPROG\tt"}));
    EXPECT_FALSE(out.completion);
    // The request named another channel, so the real reply still lies in its own and is read back
    // as posted.
    EXPECT_EQ(reply_data(out), pattern(8));
}

// The code needs bytes 4 to 7, so a reply below 8 bytes has no room for it. The completion is
// posted all the same, and the block comes back as it was.
TEST(Report, ShortReplyGoesBackUnchanged) {
    for (const uint32_t size : {0u, 4u}) {
        const Outcome out = launch(Request().program("PROG"), {.reply_size = size});
        ASSERT_TRUE(out.completion) << size;
        EXPECT_EQ(reply_data(out), pattern(size)) << size;
    }
}

// 2099 is one byte short of the block. The requests name a program that exists, so the empty log
// shows that the length is checked before anything is run.
TEST(BadRequest, ShortRequestsRunNothing) {
    for (const size_t size : {size_t{0}, size_t{100}, size_t{2099}}) {
        Request request = Request().program("PROG");
        request.bytes.resize(size);
        const Outcome out = launch(request);
        EXPECT_EQ(out.exit_code, 1u) << size;
        EXPECT_TRUE(out.log.empty()) << size;
        EXPECT_FALSE(out.completion) << size;
        EXPECT_THAT(out.output, HasSubstr(std::to_string(size) + " bytes")) << size;
    }
}

TEST(BadRequest, LongerRequestUsesItsFirst2100Bytes) {
    Request request = Request().program("PROG").tail("t");
    // Grown after the fields are set: the first 2100 bytes are a valid request and the rest is
    // filler that must have no effect.
    request.bytes.resize(5000, 'x');
    const Outcome out = launch(request);
    EXPECT_EQ(out.exit_code, 0u);
    EXPECT_EQ(out.log, (std::vector<std::string>{"program\tPROG\tt"}));
}

// With raw_block set, the Request passed to launch is not posted at all; only the raw bytes reach
// the channel.
TEST(BadRequest, DamagedBlocksAreRefused) {
    auto block = [](uint32_t total, size_t data_bytes) {
        std::vector<uint8_t> b(routines::channel_block::header_size + data_bytes, 0);
        routines::channel_block::set_header(b.data(), total, 0);
        return b;
    };
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"claims 4 GiB", block(0xFFFFFFFFu, 100)},
        {"claims 7 bytes", block(7, 0)},
        {"claims more than follows", block(2108, 1000)},
        {"header only, data claimed", block(2108, 0)},
        {"short header", std::vector<uint8_t>(5, 0x10)},
    };
    for (const auto& [what, raw] : cases) {
        const Outcome out = launch(Request(), {.raw_block = raw});
        EXPECT_EQ(out.exit_code, 1u) << what;
        EXPECT_TRUE(out.log.empty()) << what;
        // A damaged request yields no window or reply channel to use, so only the exit code can
        // tell of the failure.
        EXPECT_FALSE(out.completion) << what;
    }
}

// Both texts are proper numbers, so wexec gets past the command line check and fails on reading
// the channel.
TEST(BadRequest, HandleOfNoChannelEndsTheRun) {
    for (const char* command_line : {"0000000999", "0000000000"}) {
        const Outcome out = launch_with_command_line(command_line);
        EXPECT_EQ(out.exit_code, 1u) << command_line;
        EXPECT_TRUE(out.log.empty()) << command_line;
    }
}

// A program in a loaded object calls the executable's entries by symbol and
// through the call facility, the decorated names included.
TEST(Run, LoadedProgramCallsTheExecutablesEntries) {
    const Outcome out = launch(Request().program("CALLRTNS").tail("t"));
    EXPECT_EQ(out.exit_code, 0u) << out.output;
    // The program puts its results into one log line, so this comparison covers the calls
    // together.
    EXPECT_EQ(out.log, (std::vector<std::string>{"callrtns\t0\tsame\t1\tboth"}));
}

TEST(Run, CrashingProgramEndsWithoutReport) {
    const Outcome out = launch(Request().program("CRASH"));
    // An end by a signal shows as 128 plus the signal's number; with SIGABRT being 6 on Linux that
    // is 134.
    EXPECT_EQ(out.exit_code, 128u + SIGABRT);
    // The crash takes the launcher down before it can report. With no completion, launch does not
    // try to take the reply back either.
    EXPECT_FALSE(out.completion);
}

}  // namespace
}  // namespace launch_test
