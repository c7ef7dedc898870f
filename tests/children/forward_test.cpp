// Output forwarding of redirected launches, through real children and pipes:
// what the child writes and which line messages reach the output window.
#include "children_support.h"
#include "../user/peer.h"

#include <routines/entries.h>
#include <routines/frame.h>
#include <routines/line_scan.h>

#include <win32/kernel.h>

#include <gtest/gtest.h>

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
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
    const std::string x4095(4095, 'x');
    const std::vector<Case> cases = {
        {"LF ends a line", out("a\nb\n"), {"a", "b"}, 0},
        {"a CR before the LF goes with it", out("a\r\nb\n"), {"a", "b"}, 0},
        {"a lone CR stays in the text", out("a\rb\n"), {"a\rb"}, 0},
        {"empty lines", out("\n\n"), {"", ""}, 0},
        {"two CR LF lines, the last without an end", out("abc\r\ndef"), {"abc", "def"}, 0},
        {"CR at the end of one write, LF at the start of the next",
         out("abc\r") + "sleep=50 " + out("\ndef\n"), {"abc", "def"}, 0},
        {"a line cut across three writes", out("ab") + "sleep=20 " + out("cd") + "sleep=20 " + out("ef\n"),
         {"abcdef"}, 0},
        {"a 5000-byte line", "rep=5000," + hex("x") + " " + out("\n"), {std::string(4096, 'x'), std::string(904, 'x')}, 0},
        {"a CR in a piece's last place and its LF in the next write",
         "rep=4095," + hex("x") + " " + out("\r") + "sleep=50 " + out("\nb\r\n"), {x4095, "b"}, 0},
        {"a line of exactly one piece and its line end", "rep=4096," + hex("x") + " sleep=50 " + out("\r\n"),
         {std::string(4096, 'x')}, 0},
        {"nothing written", "exit=5", {}, 5},
        {"standard error in the same stream, in order",
         out("one\n") + "sleep=20 " + err("two\r\n") + "sleep=20 " + out("three\n"), {"one", "two", "three"}, 0},
        {"a NUL ends the text the receiver reads", out("a\0b\nc\n"s), {"a", "c"}, 0},
        {"killed by a signal mid-line: the partial line is still sent",
         out("done\npart") + "kill=9", {"done", "part"}, 128 + 9},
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

// The child waits for its first line to reach the window before it writes
// the second: a line held back until more output or the child's end would
// make it wait out its time.
TEST_F(Forwarding, EachLineIsSentAsSoonAsItsEndIsRead) {
    char dir[] = "/tmp/children-mark-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string mark = std::string(dir) + "/line-arrived";
    mark_on_line(mark);
    const Waited w = wait_child(out("first\n") + "await=" + mark);
    unlink(mark.c_str());
    rmdir(dir);
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(received_lines(), (std::vector<std::string>{"first", "await:seen"}));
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

// A line no window took is still the launcher's block: it is freed, and a
// window that took it (whose procedure returns 0 as well) is never freed
// for. No window takes it when the window is gone, or when it belongs to
// another process (a send reaches only this process's windows). 3000 blocks
// kept would show in the heap; under the address sanitizer the heap figures
// read 0, and its leak check takes over.
TEST_F(Forwarding, LinesNoWindowTookAreFreed) {
    EXPECT_EQ(wait_child("lines=10,8").status, 0);  // the first round sets up what is kept
    user_test::Peer other_process;
    other_process.send("class PeerOutput");
    ASSERT_NE(other_process.read_line(), "0");
    other_process.send("create PeerOutput output");
    const std::string foreign = other_process.read_line();
    ASSERT_NE(foreign.find_first_not_of("0123456789"), 0u) << foreign;
    const struct {
        const char* what;
        std::function<void()> choose;
    } cases[] = {
        {"window gone", [] { reset_window(Window::gone); }},
        {"window of another process",
         [&] { use_window(static_cast<uint32_t>(std::stoul(foreign))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.choose();
        const size_t before = mallinfo2().uordblks;
        const Waited w = wait_child("lines=3000,80 exit=6");
        const size_t after = mallinfo2().uordblks;
        EXPECT_EQ(w.status, 0);
        EXPECT_EQ(w.exit_code, 6u);
        EXPECT_EQ(received_count(), 0u);
        EXPECT_LT(after, before + 3000 * 40);
    }
}

TEST_F(Forwarding, AWindowThatKeepsItsBlocksFindsThemIntact) {
    reset_window(Window::keep_blocks);
    EXPECT_EQ(wait_child(out("one\ntwo\nthree\n")).status, 0);
    EXPECT_EQ(received_lines(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(Forwarding, AWindowDestroyedWhileLinesAreInFlight) {
    reset_window(Window::destroyed_in_flight);
    const Waited w = wait_child("lines=3000,80 exit=6");
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.exit_code, 6u);
    EXPECT_EQ(received_lines(), (std::vector<std::string>(2, std::string(78, 'x'))));
    // The next launch asks again and gets a window of its own.
    reset_window(Window::record);
    EXPECT_EQ(wait_child(out("after\n")).status, 0);
    EXPECT_EQ(received_lines(), (std::vector<std::string>{"after"}));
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

// The child gets the pipes as its standard handles and nothing else, so a
// process it leaves behind with those sent elsewhere holds no pipe end: the
// launch ends with the child, while what it left still runs.
TEST_F(Forwarding, AGrandchildThatDetachedIsNotWaitedFor) {
    const Waited w = wait_child("pipes detach=20000 exit=2");
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.exit_code, 2u);
    const std::vector<std::string>& lines = received_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "pipes:0");
    ASSERT_EQ(lines[1].rfind("detached:", 0), 0u) << lines[1];
    const pid_t grandchild = std::stoi(lines[1].substr(9));
    EXPECT_EQ(kill(grandchild, 0), 0) << "the launch waited for the grandchild";
    kill(grandchild, SIGKILL);
}

// A child writing faster than the lines go out runs ahead by several reads,
// so that a read does not empty the pipe and wait for the child.
TEST_F(Forwarding, TheChildsOutputPipeHoldsSeveralReads) {
    EXPECT_EQ(wait_child("pipesize").status, 0);
    const std::vector<std::string>& lines = received_lines();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].rfind("pipesize:", 0), 0u) << lines[0];
    EXPECT_GE(std::stol(lines[0].substr(9)), 4 * static_cast<long>(routines::read_ahead_size));
}

// Long outputs go through in whole pieces or whole lines, and the memory in
// use stays where it was (under the address sanitizer the heap figures read
// 0, and its leak check takes over).
TEST_F(Forwarding, LongOutputsComeInPiecesOrLinesWithTheHeapFlat) {
    struct Case {
        const char* what;
        std::string operations;
        uint64_t bytes, count;
    };
    const uint64_t total = 100'000'000;
    const std::vector<Case> cases = {
        {"100 MB without a line end", "rep=" + std::to_string(total) + "," + hex("x"), total,
         (total + 4095) / 4096},
        {"only CR, never an LF", "rep=" + std::to_string(total / 10) + "," + hex("\r"), total / 10,
         (total / 10 + 4095) / 4096},
        {"a million LF lines of 100 bytes", "lines=1000000,100,lf", 99'000'000, 1'000'000},
    };
    EXPECT_EQ(wait_child("lines=10,100,lf").status, 0);  // what is kept is made now
    for (const Case& c : cases) {
        reset_window(Window::count_only);
        const size_t before = mallinfo2().uordblks;
        const Waited w = wait_child(c.operations);
        EXPECT_EQ(w.status, 0) << c.what;
        EXPECT_EQ(received_bytes(), c.bytes) << c.what;
        EXPECT_EQ(received_count(), c.count) << c.what;
        EXPECT_LT(mallinfo2().uordblks, before + 64 * 1024) << c.what;
    }
}

}  // namespace
