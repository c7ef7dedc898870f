// Messages between processes: order and intact parameters, quits, peeking,
// full queues, and waiting for messages and process ends at once.
#include "peer.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <latch>
#include <string>
#include <thread>
#include <vector>

using namespace win32;
using user_test::Peer;
using user_test::TestDesktop;

namespace {

// Checks how posted messages travel between threads and processes: windows from own_window receive
// what Peer processes or sibling threads post, and each test reads the queue back with
// GetMessageA, PeekMessageA or MsgWaitForMultipleObjects. Every test declares its TestDesktop
// first, so it is destroyed last, after the peers that use it. own_window registers its class once
// per process through a static initializer, which C++ runs once even when several threads arrive
// together, as they do in the ring test. The window belongs to the thread that called it, and that
// thread must do the reading.
HWND own_window() {
    static bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "Receiver";
        return RegisterClassA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExA(0, "Receiver", "receiver", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
}

struct Posted {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// Values that lose information if anything on the way is 32 bits wide.
const Posted sequence[] = {
    {WM_USER, 0, 0},
    {0x2001, 0, 0x7fffffff},
    {WM_USER + 2, 0xffffffff00000001ull, -2},
    {0xC123, 1, INT64_MIN},
    {WM_NULL, UINT64_MAX, INT64_MAX},
    {WM_USER + 3, 0x0123456789abcdefull, 0x7edcba9876543210ll},
};

// Sends lparam as the unsigned number with the same bits, so -2 travels as 18446744073709551614.
std::string post_command(HWND to, const Posted& p) {
    return "post " + std::to_string(to) + " " + std::to_string(p.message) + " " +
           std::to_string(p.wparam) + " " + std::to_string(static_cast<uint64_t>(p.lparam));
}

}  // namespace

TEST(Messages, CrossProcessPostsArriveInOrderIntact) {
    TestDesktop desktop;
    Peer peer;
    HWND mine = own_window();
    HWND theirs = peer.ask_number("create PeerClass target");
    ASSERT_TRUE(mine != 0 && theirs != 0);

    // Waiting for each "1" means a post has been accepted before the next is requested, so the
    // queue must hold them in table order.
    for (const Posted& p : sequence) {
        ASSERT_EQ(peer.ask(post_command(mine, p)), "1");
    }
    for (const Posted& p : sequence) {
        MSG m{};
        // WM_NULL must give 1 as well: a return of 0 is reserved for WM_QUIT, which the table does
        // not contain.
        ASSERT_EQ(GetMessageA(&m, 0, 0, 0), 1);
        EXPECT_EQ(m.hwnd, mine);
        EXPECT_EQ(m.message, p.message);
        EXPECT_EQ(m.wParam, p.wparam);
        EXPECT_EQ(m.lParam, p.lparam);
    }

    // The peer answers recv with one line, an entry per message: window, message, wparam, signed
    // lparam and what GetMessageA returned. For window 7 the first entry is "7 1024 0 0 1;".
    std::string expected;
    for (const Posted& p : sequence) {
        ASSERT_TRUE(PostMessageA(theirs, p.message, p.wparam, p.lparam));
        expected += std::to_string(theirs) + " " + std::to_string(p.message) + " " +
                    std::to_string(p.wparam) + " " + std::to_string(p.lparam) + " " +
                    (p.message == WM_QUIT ? "0" : "1") + ";";
    }
    EXPECT_EQ(peer.ask("recv " + std::to_string(std::size(sequence))), expected);
}

TEST(Messages, PostingFailsForGoneWindowsAndOwners) {
    TestDesktop desktop;
    Peer destroyer, victim;
    HWND destroyed = destroyer.ask_number("create PeerClass short-lived");
    HWND killed = victim.ask_number("create PeerClass killed");
    // Shows that the window took posts while it existed, so the later refusal comes from its
    // destruction.
    ASSERT_TRUE(PostMessageA(destroyed, WM_USER, 0, 0));
    ASSERT_EQ(destroyer.ask("destroy " + std::to_string(destroyed)), "1");
    victim.kill_and_reap();

    // A window destroyed by a living process, one whose process was killed, the null handle, and a
    // number that no window here was given.
    for (HWND h : {destroyed, killed, HWND{0}, HWND{0xfffffff0}}) {
        // Cleared on each pass, so that an error left by the previous handle cannot satisfy the
        // check.
        SetLastError(0);
        EXPECT_FALSE(PostMessageA(h, WM_USER, 1, 2)) << h;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE) << h;
    }
}

TEST(Messages, QuitEndsGetMessageAfterEarlierMessages) {
    TestDesktop desktop;
    HWND mine = own_window();
    MSG m{};
    ASSERT_TRUE(PostMessageA(mine, WM_USER, 5, 6));
    PostQuitMessage(3);
    EXPECT_EQ(GetMessageA(&m, 0, 0, 0), 1);
    EXPECT_EQ(m.message, WM_USER);
    // The quit was queued after WM_USER and must not overtake it; its exit code arrives in wParam.
    EXPECT_EQ(GetMessageA(&m, 0, 0, 0), 0);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);

    ASSERT_TRUE(PostMessageA(mine, WM_QUIT, 9, 0));  // a posted quit ends the loop too
    EXPECT_EQ(GetMessageA(&m, 0, 0, 0), 0);
    EXPECT_EQ(m.wParam, 9u);
    EXPECT_EQ(m.hwnd, mine);
}

TEST(Messages, PeekRemovesOnlyWhenAskedAndFilters) {
    TestDesktop desktop;
    HWND mine = own_window();
    MSG m{};
    EXPECT_FALSE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PostMessageA(mine, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessageA(mine, WM_USER + 2, 2, 0));
    EXPECT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 1);
    // The filter reaches past the older WM_USER + 1, which the peek before left in the queue, and
    // takes the second message alone.
    EXPECT_TRUE(PeekMessageA(&m, 0, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 2);
    // A filter for another window finds nothing and must leave the waiting message for the next
    // call.
    EXPECT_FALSE(PeekMessageA(&m, mine + 1, 0, 0, PM_REMOVE));
    EXPECT_TRUE(PeekMessageA(&m, mine, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1);
    EXPECT_FALSE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
}

// A window whose thread is not reading holds at least 10,000 messages from
// another process; past that a post is refused at once (the peer would hang
// if posting blocked), and every message accepted arrives, in order.
TEST(Messages, QueueHoldsTenThousandInOrderAndRefusesWhenFull) {
    TestDesktop desktop;
    HWND mine = own_window();
    Peer peer;
    // Asks for far more posts than should fit; the answer gives the number accepted and the error
    // that stopped the flood.
    std::string flood = peer.ask("flood " + std::to_string(mine) + " 1025 100000");
    unsigned accepted = 0, error = 0;
    ASSERT_EQ(std::sscanf(flood.c_str(), "%u %u", &accepted, &error), 2) << flood;
    EXPECT_GE(accepted, 10000u);
    // Reaching 100000 would mean that no post was refused, and the error checked next would say
    // nothing.
    ASSERT_LT(accepted, 100000u);
    EXPECT_EQ(error, ERROR_NOT_ENOUGH_QUOTA);
    EXPECT_FALSE(PostMessageA(mine, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    for (unsigned i = 0; i < accepted; ++i) {
        MSG m{};
        ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) << i;
        // The flood numbers its posts in wParam from 0, so comparing with i catches a lost,
        // repeated or swapped message.
        ASSERT_EQ(m.wParam, static_cast<WPARAM>(i));
        ASSERT_EQ(m.message, 1025u);
    }
    MSG m{};
    EXPECT_FALSE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_TRUE(PostMessageA(mine, WM_USER, 0, 0));  // room again once taken
}

TEST(Messages, WaitWakesForMessagesHandlesAndTimeOut) {
    TestDesktop desktop;
    HWND mine = own_window();
    Peer peer;
    // The counter starts at 0, so the descriptor is not readable until something is written to it.
    int event = ::eventfd(0, EFD_CLOEXEC);
    HANDLE handles[] = {static_cast<HANDLE>(event), static_cast<HANDLE>(peer.pidfd())};

    EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, 50, QS_ALLINPUT), WAIT_TIMEOUT);

    // Sent without waiting for the answer, so the wait below can begin before the message arrives.
    peer.send("post " + std::to_string(mine) + " 8193 0 77");
    // With two handles, indexes 0 and 1 stand for them and 2 reports the message queue.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, 10000, QS_ALLINPUT), WAIT_OBJECT_0 + 2);
    // Takes the answer to the post out of the pipe, where it would otherwise be read as the answer
    // to a later command.
    EXPECT_EQ(peer.read_line(), "1");
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.lParam, 77);

    peer.send("exit");
    // The queue was emptied above, so what ends this wait is the pidfd at index 1.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, 10000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    peer.reap();

    uint64_t one = 1;
    ASSERT_EQ(::write(event, &one, sizeof one), 8);
    // The ended peer's pidfd is still readable, so both handles are ready and the lower index is
    // reported.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    ::close(event);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, TRUE, 0, QS_ALLINPUT), WAIT_FAILED);
}

TEST(Messages, WaitWithAPendingMessageReturnsAtOnce) {
    TestDesktop desktop;
    HWND mine = own_window();
    ASSERT_TRUE(PostMessageA(mine, WM_USER, 0, 0));
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_NOREMOVE));  // already off the pipe
    // The peek has already moved the message into this process, so a wait that watched the pipe
    // alone would never return. With no handles the queue has index 0.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, 0), WAIT_TIMEOUT);  // queue unwatched
}

TEST(Messages, ThreadWithoutWindowsCannotWaitForever) {
    TestDesktop desktop;
    // Starts at 1, so the -1 expected below can come from the call alone.
    BOOL result = 1;
    std::thread([&] {
        MSG m{};
        result = GetMessageA(&m, 0, 0, 0);
    }).join();
    EXPECT_EQ(result, -1);
}

// Threads of one process each own a queue: they post to one another in a
// ring at full speed, backing off only while the next queue is full.
TEST(Messages, ThreadsOfOneProcessPostToEachOtherInOrder) {
    TestDesktop desktop;
    constexpr int threads = 4;
    constexpr int per_thread = 300;
    HWND windows[threads] = {};
    std::latch created(threads);
    std::atomic<int> faults{0};
    auto run = [&](int me) {
        windows[me] = own_window();
        // Every handle must be stored before a thread reads its neighbour's; the latch also makes
        // those writes visible to the other threads.
        created.arrive_and_wait();
        const HWND next = windows[(me + 1) % threads];
        // Adding threads before the remainder keeps it from going negative: thread 0 expects
        // messages from (0 + 4 - 1) % 4 = 3.
        const WPARAM previous = static_cast<WPARAM>((me + threads - 1) % threads);
        int sent = 0, received = 0;
        while (sent < per_thread || received < per_thread) {
            bool refused = false;
            if (sent < per_thread) {
                if (PostMessageA(next, WM_USER, static_cast<WPARAM>(me), sent)) {
                    ++sent;
                } else if (GetLastError() == ERROR_NOT_ENOUGH_QUOTA) {
                    refused = true;
                } else {
                    ++faults;
                    return;
                }
            }
            MSG m{};
            // Empties the whole queue each round, which gives the previous thread room to post
            // again.
            while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
                // lParam carries the sender's running count, so after five messages the next must
                // hold 5.
                if (m.hwnd != windows[me] || m.wParam != previous || m.lParam != received) {
                    ++faults;
                    return;
                }
                ++received;
            }
            // With nothing to send at the moment, sleeps until a message comes or 1 ms passes. The
            // limit matters after a refusal, because room in the next thread's queue does not wake
            // this wait.
            if (refused || sent == per_thread) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
            }
        }
    };
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
        running.emplace_back(run, i);
    }
    for (std::thread& t : running) {
        t.join();
    }
    EXPECT_EQ(faults.load(), 0);
    EXPECT_TRUE(user_test::all_windows().empty()) << "the threads' windows outlived them";
}

TEST(Messages, EndedThreadTakesItsWindowsAlong) {
    TestDesktop desktop;
    HWND made = 0;
    std::thread([&] { made = own_window(); }).join();
    ASSERT_NE(made, 0u);
    // The process lives on, but a window ends with the thread that created it.
    EXPECT_FALSE(IsWindow(made));
    EXPECT_FALSE(PostMessageA(made, WM_USER, 0, 0));
}
