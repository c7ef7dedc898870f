// The reference IDE module, loaded by name into this process: it accepts the
// link, and its output window writes each line message to standard output.
#include "support.h"

#include <routines/entries.h>

#include <rts/rts.h>
#include <win32/kernel.h>
#include <win32/user.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using toolrun_test::ScratchDir;

constexpr win32::UINT line_message = 0x402;

// Standard output sent into a pipe while it lives; what was written is
// collected when it ends.
class CapturedOutput {
public:
    CapturedOutput() {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        read_end_ = ends[0];
        saved_ = ::fcntl(1, F_DUPFD_CLOEXEC, 0);
        ::dup2(ends[1], 1);
        ::close(ends[1]);
    }
    ~CapturedOutput() { finish(); }

    // Gives standard output back and returns everything written meanwhile.
    std::string finish() {
        if (saved_ >= 0) {
            ::dup2(saved_, 1);
            ::close(saved_);
            saved_ = -1;
            char chunk[4096];
            for (ssize_t n; (n = ::read(read_end_, chunk, sizeof chunk)) > 0;) {
                text_.append(chunk, static_cast<size_t>(n));
            }
            ::close(read_end_);
        }
        return text_;
    }

private:
    int read_end_ = -1;
    int saved_ = -1;
    std::string text_;
};

// Standard output sent to /dev/null while it lives, for a flood of lines.
class DiscardedOutput {
public:
    DiscardedOutput() : saved_(::fcntl(1, F_DUPFD_CLOEXEC, 0)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        EXPECT_GE(null, 0);
        ::dup2(null, 1);
        ::close(null);
    }
    ~DiscardedOutput() {
        ::dup2(saved_, 1);
        ::close(saved_);
    }
    DiscardedOutput(const DiscardedOutput&) = delete;
    DiscardedOutput& operator=(const DiscardedOutput&) = delete;

private:
    int saved_;
};

// A line message as the forwarding sends it: a moveable block holding the
// bytes and a NUL, handed over to the window.
void send_line(win32::HWND window, const std::string& bytes) {
    win32::HLOCAL block = win32::LocalAlloc(win32::LMEM_MOVEABLE, bytes.size() + 1);
    ASSERT_NE(block, nullptr);
    auto* p = static_cast<char*>(win32::LocalLock(block));
    std::memcpy(p, bytes.data(), bytes.size());
    p[bytes.size()] = '\0';
    win32::LocalUnlock(block);
    win32::SendMessageA(window, line_message, 1, reinterpret_cast<win32::LPARAM>(block));
}

class ToolrunVelkhall : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(desktop_);
        std::filesystem::permissions(desktop_, std::filesystem::perms::owner_all);
        ::setenv("QUENDAR_DESKTOP", desktop_.c_str(), 1);
        // The reference module is found beside the test binary, in the
        // build's lib/quendar.
        ::unsetenv("QUENDAR_PATH");
        rts::CallSite module("velkhall");
        ASSERT_TRUE(rts::call(module).ran);
    }

    win32::HWND output_window() {
        uint32_t window = 0;
        rts::CallSite site("VelkGetOutputHandle");
        rts::call(site, {rts::integer_by_reference(&window)});
        return window;
    }

    ScratchDir scratch_;
    std::string desktop_ = scratch_.file("desktop");
};

TEST_F(ToolrunVelkhall, AcceptsTheLink) {
    std::string text_1 = toolrun_test::field("ide", 260, '\0');
    std::string text_2 = toolrun_test::field("session", 260, '\0');
    uint8_t item_1[12] = {1};
    uint8_t item_2[12] = {2};
    rts::CallSite initialize("VelkInitialize");
    rts::CallSite invoke("VelkInvokeInit");
    rts::CallSite startup("VelkSetStartupInfo");
    EXPECT_EQ(rts::call(initialize, {rts::by_value(0), rts::text_by_reference(text_2.data(), 1),
                                     rts::by_value(0), rts::text_by_reference(text_1.data(), 1),
                                     rts::by_value(1)})
                  .value,
              0);
    EXPECT_EQ(rts::call(invoke).value, 0);
    EXPECT_EQ(rts::call(startup, {rts::text_by_reference(item_2, 12),
                                  rts::text_by_reference(item_1, 12)})
                  .value,
              0);
}

TEST_F(ToolrunVelkhall, OutputWindowIsMadeOnceInThisProcess) {
    const win32::HWND window = output_window();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(output_window(), window);
    EXPECT_TRUE(win32::IsWindow(window));
    win32::DWORD owner = 0;
    win32::GetWindowThreadProcessId(window, &owner);
    EXPECT_EQ(owner, win32::GetCurrentProcessId());
}

TEST_F(ToolrunVelkhall, LineMessagesGoToStandardOutput) {
    const win32::HWND window = output_window();
    ASSERT_NE(window, 0u);
    CapturedOutput out;
    send_line(window, "first line");
    send_line(window, "");                         // an empty line stays a line
    send_line(window, "cr\r inside\x01");          // bytes pass unchanged
    send_line(window, std::string("ab\0cd", 5));  // the text ends at its NUL
    EXPECT_EQ(out.finish(), "first line\n\ncr\r inside\x01\nab\n");
}

// A window goes when the thread that made it ends; the module's output window
// must not, whichever thread asked for it first.
TEST_F(ToolrunVelkhall, TheOutputWindowOutlivesTheThreadThatAskedForIt) {
    win32::HWND window = 0;
    std::thread([&] { window = output_window(); }).join();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(win32::IsWindow(window));
    EXPECT_EQ(output_window(), window);
    CapturedOutput out;
    void* environment = nullptr;
    uint8_t exit_code[4] = {};
    const int32_t status = WAITEXE("", "seq", "1 3", "", &environment, exit_code);
    EXPECT_EQ(out.finish(), "1\n2\n3\n");
    EXPECT_EQ(status, 0);
}

// The block of each line message is the window's, and the window frees it: a
// long compile's output must not pile up in the launcher. 4 MiB of lines
// kept would show in the heap; under the address sanitizer the leak check
// at exit catches a single block.
TEST_F(ToolrunVelkhall, EachLineBlockIsFreed) {
    const win32::HWND window = output_window();
    ASSERT_NE(window, 0u);
    const std::string line(1024, 'x');
    DiscardedOutput discarded;
    send_line(window, line);  // whatever the first write sets up once
    const size_t before = ::mallinfo2().uordblks;
    for (int i = 0; i < 4096; ++i) send_line(window, line);
    const size_t after = ::mallinfo2().uordblks;
    EXPECT_LT(after, before + 1024 * 1024) << "heap in use grew from " << before << " to " << after;
}

}  // namespace
