// SendMessageA to windows of this process: a thread that keeps sending to
// one window must notice at once when it is destroyed, replaced or not its
// process's any more, and a handle that two desktops share must reach the
// right window.
#include "peer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace win32;
using user_test::TestDesktop;

namespace {

std::atomic<int> calls{0};

// Each class answers with its own letter, so a reply tells which window's
// procedure ran.
template <char letter>
LRESULT answering_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_USER + 1) {
        ++calls;
        return letter;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

void register_class(const char* name, WNDPROC proc) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

HWND create(const char* class_name) {
    return CreateWindowExA(0, class_name, "w", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
}

LRESULT send(HWND window) { return SendMessageA(window, WM_USER + 1, 0, 0); }

}  // namespace

TEST(Send, RepeatedSendsFollowDestructionAndNewWindows) {
    TestDesktop desktop;
    register_class("SendA", answering_proc<'A'>);
    register_class("SendB", answering_proc<'B'>);
    HWND a = create("SendA");
    HWND b = create("SendB");
    ASSERT_TRUE(a != 0 && b != 0);
    // Alternating, so that each send finds a different window last reached.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(send(a), 'A');
        EXPECT_EQ(send(b), 'B');
    }
    EXPECT_EQ(send(b), 'B');

    // Destroyed by another thread right after this one reached it.
    std::thread([b] { EXPECT_TRUE(DestroyWindow(b)); }).join();
    calls = 0;
    EXPECT_EQ(send(b), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(calls, 0) << "a destroyed window's procedure ran";
    EXPECT_EQ(send(a), 'A');

    HWND c = create("SendB");
    ASSERT_NE(c, 0u);
    EXPECT_NE(c, b) << "a destroyed window's number is not given out again";
    EXPECT_EQ(send(c), 'B');
    EXPECT_EQ(send(b), 0);

    // Another thread reaching the window while this one destroys it.
    std::thread([c] { EXPECT_EQ(send(c), 'B'); }).join();
    EXPECT_TRUE(DestroyWindow(c));
    std::thread([c] { EXPECT_EQ(send(c), 0); }).join();
    EXPECT_TRUE(DestroyWindow(a));
    EXPECT_EQ(send(a), 0);
    EXPECT_EQ(send(0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(Send, AForkedChildReachesNoneOfItsParentsWindows) {
    TestDesktop desktop;
    register_class("SendFork", answering_proc<'F'>);
    HWND w = create("SendFork");
    ASSERT_NE(w, 0u);
    ASSERT_EQ(send(w), 'F');  // the parent's thread has just reached it
    calls = 0;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The window is the parent's, alive on the desktop: not sent to.
        bool refused = send(w) == 0 && GetLastError() == ERROR_NOT_SUPPORTED && calls == 0;
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child ran its copy of the parent's window procedure";
    EXPECT_EQ(send(w), 'F');
    EXPECT_TRUE(DestroyWindow(w));
}

TEST(Send, AHandleOnTwoDesktopsReachesTheCurrentDesktopsWindow) {
    TestDesktop first;
    register_class("SendFirst", answering_proc<'1'>);
    register_class("SendSecond", answering_proc<'2'>);
    HWND on_first = create("SendFirst");
    TestDesktop second;  // now the current desktop
    HWND on_second = create("SendSecond");
    ASSERT_TRUE(on_first != 0 && on_second != 0);
    // Handles are numbered per desktop, so both fresh desktops give 1.
    ASSERT_EQ(on_first, on_second);
    const HWND both = on_first;

    EXPECT_EQ(send(both), '2');
    ::setenv("QUENDAR_DESKTOP", first.dir().c_str(), 1);
    EXPECT_EQ(send(both), '1');
    ::setenv("QUENDAR_DESKTOP", second.dir().c_str(), 1);
    EXPECT_EQ(send(both), '2');

    // Once only one window of this process has the handle, the handle names
    // that window, whichever desktop is current.
    EXPECT_TRUE(DestroyWindow(both));
    EXPECT_EQ(send(both), '1');
    ::setenv("QUENDAR_DESKTOP", first.dir().c_str(), 1);
    EXPECT_EQ(send(both), '1');
    EXPECT_TRUE(DestroyWindow(both));
    EXPECT_EQ(send(both), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}
