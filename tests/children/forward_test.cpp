// Output forwarding of redirected launches, through real children and pipes:
// what the child writes and which line messages reach the output window.
#include "children_support.h"

#include <routines/entries.h>
#include <routines/frame.h>

#include <win32/kernel.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace children_test;
using namespace std::string_literals;

class Forwarding : public ::testing::Test {
protected:
    static void SetUpTestSuite() { prepare(); }
    void SetUp() override { reset_window(Window::record); }
};

std::string out(std::string_view bytes) { return "out=" + hex(bytes) + " "; }
std::string err(std::string_view bytes) { return "err=" + hex(bytes) + " "; }

struct Handles {
    win32::HANDLE input, output, error;
    bool operator==(const Handles&) const = default;
};
Handles standard_handles() {
    return {win32::GetStdHandle(win32::STD_INPUT_HANDLE), win32::GetStdHandle(win32::STD_OUTPUT_HANDLE),
            win32::GetStdHandle(win32::STD_ERROR_HANDLE)};
}

struct Case {
    const char* what;
    std::string operations;
    std::vector<std::string> lines;
    uint32_t exit_code;
};

TEST_F(Forwarding, WrittenBytesArriveAsTheseLines) {
    const std::vector<Case> cases = {
        {"two lines", out("abc\r\ndef"), {"abc", "def"}, 0},
        {"empty lines", out("\r\n\r\n"), {"", ""}, 0},
        {"a lone LF stays", out("abc\n"), {"abc\n"}, 0},
        {"CR LF split across two writes", out("abc\r") + "sleep=50 " + out("\ndef\r\n"), {"abc", "def"}, 0},
        {"a 5000-byte line", "rep=5000," + hex("x") + " " + out("\r\n"), {std::string(4096, 'x'), std::string(904, 'x')}, 0},
        {"nothing written", "exit=5", {}, 5},
        {"standard error in the same stream, in order",
         out("one\r\n") + "sleep=20 " + err("two\r\n") + "sleep=20 " + out("three\r\n"), {"one", "two", "three"}, 0},
        {"a NUL ends the text the receiver reads", out("a\0b\r\nc\r\n"s), {"a", "c"}, 0},
        {"killed by a signal mid-line: the partial line is still sent",
         out("done\r\npart") + "kill=9", {"done", "part"}, 128 + 9},
        {"the arguments reach the child split into words", "args x \"y z\" w\\\"v", {"arg:x", "arg:y z", "arg:w\"v"}, 0},
    };
    for (const Case& c : cases) {
        reset_window(Window::record);
        const Handles before = standard_handles();
        const Waited w = wait_child(c.operations);
        EXPECT_EQ(w.status, 0) << c.what;
        EXPECT_EQ(w.exit_code, c.exit_code) << c.what;
        EXPECT_EQ(received_lines(), c.lines) << c.what;
        EXPECT_EQ(window_asked(), 1u) << c.what;
        EXPECT_TRUE(standard_handles() == before) << c.what;
    }
}

TEST_F(Forwarding, NoWindowShowsOneBoxAndTheChildRunsToItsEnd) {
    reset_window(Window::none);
    testing::internal::CaptureStderr();
    const Waited w = wait_child(out("lost\r\n") + "rep=20000," + hex("line\r\n") + " exit=3");
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.exit_code, 3u);  // the child got past writes larger than the pipe's buffer
    EXPECT_EQ(shown, "Redirection Failure: Contact Technical Support.\n");
    EXPECT_EQ(received_count(), 0u);
}

TEST_F(Forwarding, AMissingOutputEntryCountsAsNoWindow) {
    routines::Storage& s = routines::program().data();
    char name[sizeof s.redirect.entry_name];
    std::memcpy(name, s.redirect.entry_name, sizeof name);
    std::memcpy(s.redirect.entry_name, "NoSuchOutputEntry  ", sizeof name);
    testing::internal::CaptureStderr();
    const Waited w = wait_child(out("x\r\n") + "exit=2");
    const std::string shown = testing::internal::GetCapturedStderr();
    std::memcpy(s.redirect.entry_name, name, sizeof name);
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.exit_code, 2u);
    EXPECT_EQ(shown, "Redirection Failure: Contact Technical Support.\n");
    EXPECT_EQ(window_asked(), 0u);
}

TEST_F(Forwarding, AChildThatReadsItsInputGetsEndOfDataAtOnce) {
    const Waited w = wait_child("stdin " + out("after\r\n"));
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(received_lines(), (std::vector<std::string>{"stdin:0", "after"}));
}

// The grandchild holds the output pipe's write end, so the forwarding goes on
// until it has written and ended; its line arrives, and the exit code is the
// child's own.
TEST_F(Forwarding, AGrandchildHoldingTheOutputIsWaitedForThroughThePipe) {
    const Waited w = wait_child("grandchild=300," + hex("late\r\n") + " " + out("early\r\n") + "exit=4");
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.exit_code, 4u);
    EXPECT_EQ(received_lines(), (std::vector<std::string>{"early", "late"}));
}

TEST_F(Forwarding, AHundredMegabytesWithoutALineEndComeInFullBuffers) {
    reset_window(Window::count_only);
    const uint64_t total = 100'000'000;
    const Waited w = wait_child("rep=" + std::to_string(total) + "," + hex("x"));
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(received_bytes(), total);
    EXPECT_EQ(received_count(), (total + 4095) / 4096);
}

}  // namespace
