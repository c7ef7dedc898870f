// Windows on a shared desktop seen from two processes: enumeration and Z
// order, owners, class and title reads, ended owners, many writers at once.
#include "peer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

using namespace win32;
using user_test::all_windows;
using user_test::Peer;
using user_test::TestDesktop;

namespace {

// Checks that windows created, renamed, raised or destroyed by Peer processes look right through
// the calls made in this process, and that a peer's answer means its change is already visible.
// Windows of this process use counting_proc, which answers WM_USER + 7 with twice wparam plus
// lparam and leaves the rest to DefWindowProcA; the result shows that the procedure ran with its
// parameters intact. all_windows supplies the Z order, topmost first, that many checks compare.
LRESULT counting_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_USER + 7) {
        return static_cast<LRESULT>(wparam * 2) + lparam;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// Leaves the result unchecked; RefusedCalls, which needs to see a registration fail, calls
// RegisterClassA itself.
void register_class(const char* name, WNDPROC proc = counting_proc) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

HWND create(const char* class_name, const char* title) {
    return CreateWindowExA(0, class_name, title, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
}

}  // namespace

TEST(Windows, AnotherProcessSeesWindowsTopmostFirstAndRaised) {
    TestDesktop desktop;
    Peer peer;
    ASSERT_NE(peer.ask("class WindowClassLonger"), "0");
    HWND a = peer.ask_number("create PeerClass first");
    HWND b = peer.ask_number("create WindowClassLonger Edit - hello.cbl");
    HWND c = peer.ask_number("create PeerClass third");
    ASSERT_TRUE(a != 0 && b != 0 && c != 0);
    EXPECT_EQ(std::set<HWND>({a, b, c}).size(), 3u);

    // A new window goes on top, so the order is the reverse of creation.
    EXPECT_EQ(all_windows(), (std::vector<HWND>{c, b, a}));
    EXPECT_EQ(peer.ask("raise " + std::to_string(a)), "1");
    // Raising moves one window to the front and keeps the others in order: c, b, a becomes a, c,
    // b.
    EXPECT_EQ(all_windows(), (std::vector<HWND>{a, c, b}));
    EXPECT_TRUE(SetForegroundWindow(b));  // from this process too
    EXPECT_EQ(all_windows(), (std::vector<HWND>{b, a, c}));

    std::string who = peer.ask("whoami");
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(b, &pid);
    // The peer reports its own process and thread ids, which must match the ones the desktop gives
    // for its window.
    EXPECT_EQ(who, std::to_string(pid) + " " + std::to_string(tid));
    EXPECT_EQ(static_cast<pid_t>(pid), peer.pid());

    EXPECT_EQ(peer.ask("title " + std::to_string(c) + " renamed"), "1");
    char text[64];
    // The returned length leaves out the terminating NUL.
    EXPECT_EQ(GetWindowTextA(c, text, sizeof text), 7);
    EXPECT_STREQ(text, "renamed");
}

TEST(Windows, ClassAndTitleReadsTruncate) {
    TestDesktop desktop;
    Peer peer;
    ASSERT_NE(peer.ask("class WindowClassLonger"), "0");
    std::string long_title(50, 'T');
    HWND w = peer.ask_number("create WindowClassLonger " + long_title);
    ASSERT_NE(w, 0u);

    struct Case {
        bool class_name;
        int max_count;
        const char* expected;
    };
    // max_count includes the NUL, so a limit of 40 leaves 39 characters of the title and 12 leaves
    // 11.
    std::string title39(39, 'T'), title11(11, 'T');
    const Case cases[] = {
        {true, 12, "WindowClass"},     {true, 40, "WindowClassLonger"}, {true, 1, ""},
        {false, 40, title39.c_str()},  {false, 12, title11.c_str()},    {false, 100, long_title.c_str()},
    };
    for (const Case& c : cases) {
        char buffer[128];
        // Filled with a known byte so that a write beyond the result can be seen.
        std::memset(buffer, 'x', sizeof buffer);
        int n = c.class_name ? GetClassNameA(w, buffer, c.max_count)
                             : GetWindowTextA(w, buffer, c.max_count);
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected))) << c.max_count;
        EXPECT_STREQ(buffer, c.expected) << c.max_count;
        // The NUL sits at index n, so n + 1 is the first byte the call must leave alone.
        EXPECT_EQ(buffer[n + 1], 'x') << "wrote past the NUL";
    }
    char untouched[4] = "abc";
    // With a count of 0 there is no room even for the NUL, so the buffer must stay as it was.
    EXPECT_EQ(GetWindowTextA(w, untouched, 0), 0);
    EXPECT_STREQ(untouched, "abc");
    EXPECT_EQ(GetClassNameA(w + 1000, untouched, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// Changes made by another process show at once, also when the table file
// keeps its size and the new file may take the inode of an old one.
TEST(Windows, ChangesByAnotherProcessShowAtOnce) {
    TestDesktop desktop;
    Peer peer;
    HWND w = peer.ask_number("create PeerClass t00");
    HWND other = peer.ask_number("create PeerClass other");
    ASSERT_TRUE(w != 0 && other != 0);
    for (int i = 1; i < 60; ++i) {
        // Each title has three characters, "t01" to "t59", so the length of the text never hints
        // at a change.
        char title[8];
        std::snprintf(title, sizeof title, "t%02d", i);
        // Two changes between reads: the second file may reuse the inode of
        // the one read last, within the same tick of the file clock.
        ASSERT_EQ(peer.ask("title " + std::to_string(w) + " " + title), "1");
        // Odd rounds raise other and even ones w, so the front window changes every round and a
        // stale read fails at once.
        ASSERT_EQ(peer.ask("raise " + std::to_string(i % 2 == 0 ? w : other)), "1");
        char read_back[8] = "";
        GetWindowTextA(w, read_back, sizeof read_back);
        ASSERT_STREQ(read_back, title);
        ASSERT_EQ(all_windows().front(), i % 2 == 0 ? w : other) << i;
    }
    // Where file times are coarse, only the writer's stamp tells two tables
    // apart: each is stamped after the one it replaces, even when that one
    // carries a time ahead of the clock.
    const std::string table = desktop.dir() + "/windows";
    struct stat st {};
    ASSERT_EQ(::stat(table.c_str(), &st), 0);
    // Moves the modification time one day ahead and leaves the access time alone. A writer that
    // stamped the next table from the clock would then give it an earlier time than the table it
    // replaces.
    const timespec ahead[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec + 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, table.c_str(), ahead, 0), 0);
    ASSERT_EQ(peer.ask("title " + std::to_string(w) + " after"), "1");
    ASSERT_EQ(::stat(table.c_str(), &st), 0);
    // Compared in nanoseconds, because a stamp just after the old one can fall within the same
    // second.
    EXPECT_GT(st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec,
              ahead[1].tv_sec * 1000000000ll);

    // Leaves a message unread in the queue, which must not keep the window alive once its owner
    // destroys it.
    ASSERT_TRUE(PostMessageA(w, WM_USER, 0, 0));
    ASSERT_EQ(peer.ask("destroy " + std::to_string(w)), "1");
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
    EXPECT_EQ(all_windows(), std::vector<HWND>{other});
}

TEST(Windows, EndedOwnersWindowsVanish) {
    TestDesktop desktop;
    Peer killed, exiting, staying;
    HWND k = killed.ask_number("create PeerClass doomed");
    HWND e = exiting.ask_number("create PeerClass leaving");
    HWND s = staying.ask_number("create PeerClass staying");
    ASSERT_EQ(all_windows().size(), 3u);

    // Reaping waits until the process has really ended; without it the checks below could run
    // while the peer was still alive.
    killed.kill_and_reap();
    exiting.send("exit");
    exiting.reap();

    EXPECT_EQ(all_windows(), (std::vector<HWND>{s}));
    EXPECT_FALSE(IsWindow(k));
    EXPECT_FALSE(IsWindow(e));
    EXPECT_TRUE(IsWindow(s));
    // Starts at a nonzero value, so the 0 below shows that the call wrote to it even though the
    // window is gone.
    DWORD pid = 123;
    EXPECT_EQ(GetWindowThreadProcessId(k, &pid), 0u);
    EXPECT_EQ(pid, 0u);
    EXPECT_FALSE(PostMessageA(k, WM_USER, 1, 2));
    EXPECT_FALSE(SetForegroundWindow(k));
    // A writer drops the killed process's record and its queue pipe for good.
    EXPECT_EQ(staying.ask("title " + std::to_string(s) + " still"), "1");
    for (const auto& entry : std::filesystem::directory_iterator(desktop.dir())) {
        std::string name = entry.path().filename();
        EXPECT_EQ(name.find("q-" + std::to_string(killed.pid()) + "-"), std::string::npos);
    }
}

TEST(Windows, InProcessSendDispatchAndDestroy) {
    TestDesktop desktop;
    // Static, because a lambda used as a window procedure cannot capture a local variable.
    static int destroyed = 0;
    register_class("Local", [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_DESTROY) {
            ++destroyed;
            EXPECT_FALSE(DestroyWindow(h)) << "no recursion from inside WM_DESTROY";
        }
        return counting_proc(h, m, w, l);
    });
    HWND w = create("local", "mine");  // class names ignore case
    ASSERT_NE(w, 0u);
    EXPECT_EQ(SendMessageA(w, WM_USER + 7, 20, 2), 42);
    MSG m{w, WM_USER + 7, 1, 1, 0, {0, 0}};
    // The procedure's result comes back through the dispatch: 1 * 2 + 1 = 3.
    EXPECT_EQ(DispatchMessageA(&m), 3);
    char name[16];
    GetClassNameA(w, name, sizeof name);
    // The name comes back as it was registered, not in the spelling passed to create.
    EXPECT_STREQ(name, "Local");

    EXPECT_TRUE(DestroyWindow(w));
    // A count of 1 shows that the refused inner DestroyWindow did not send WM_DESTROY a second
    // time.
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(DestroyWindow(w));
    // A procedure that still ran would answer 3.
    EXPECT_EQ(SendMessageA(w, WM_USER + 7, 1, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_TRUE(all_windows().empty());
}

TEST(Windows, RefusedCalls) {
    TestDesktop desktop;
    Peer peer;
    HWND theirs = peer.ask_number("create PeerClass theirs");
    register_class("Mine");
    WNDCLASSA again{};
    again.lpfnWndProc = counting_proc;
    // Differs from the registered "Mine" in case alone and must count as the same class.
    again.lpszClassName = "MINE";
    EXPECT_EQ(RegisterClassA(&again), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    EXPECT_EQ(create("NoSuchClass", "x"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // A window of another process is not accepted as parent.
    EXPECT_EQ(CreateWindowExA(0, "Mine", "child", 0, 0, 0, 0, 0, theirs, nullptr, nullptr, nullptr),
              0u);
    // The window is visible from here, but destroying it is left to its owner.
    EXPECT_FALSE(DestroyWindow(theirs));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The handle is valid, so the error differs from the one for a window that is gone: sending to
    // another process's window is refused.
    EXPECT_EQ(SendMessageA(theirs, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // The refused destroy and send must have left the peer's window in place.
    EXPECT_TRUE(IsWindow(theirs));
    EXPECT_FALSE(IsWindow(0));
    EXPECT_FALSE(EnumWindows(nullptr, 0));
}

TEST(Windows, ManyProcessesCreatingAndDestroyingAtOnceLeaveAConsistentDesktop) {
    TestDesktop desktop;
    constexpr int processes = 8;
    constexpr int per_process = 50;
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < processes; ++i) {
        peers.push_back(std::make_unique<Peer>());
        // An answer shows that the peer is up, so start-up time does not spread out the work that
        // follows.
        ASSERT_NE(peers.back()->ask("whoami"), "timeout");
    }
    for (auto& p : peers) {
        // Uses send, since ask would wait for each peer to finish and they would run one after
        // another.
        p->send("churn " + std::to_string(per_process));
    }
    for (auto& p : peers) {
        ASSERT_EQ(p->read_line(30000), "done");
    }
    std::vector<HWND> windows = all_windows();
    // Each peer leaves half of its windows, so 8 * 50 / 2 = 200 must remain; a lost update by one
    // of the writers would change the count.
    ASSERT_EQ(windows.size(), static_cast<size_t>(processes * per_process / 2));
    EXPECT_EQ(std::set<HWND>(windows.begin(), windows.end()).size(), windows.size());
    std::set<std::string> titles;
    for (HWND w : windows) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        char title[64];
        GetWindowTextA(w, title, sizeof title);
        std::string expected_prefix = "churn " + std::to_string(pid) + " ";
        // Searching backwards from position 0 can match at the very start alone, so this tests the
        // prefix. The pid in it comes from the desktop's record and must agree with the one the
        // peer wrote in the title.
        EXPECT_EQ(std::string(title).rfind(expected_prefix, 0), 0u) << title;
        // The survivors are the odd-numbered windows of each process.
        EXPECT_EQ(std::stoi(std::string(title).substr(expected_prefix.size())) % 2, 1) << title;
        titles.insert(title);
    }
    // Titles hold the pid and a number, so equal sizes mean that no window shows another's title.
    EXPECT_EQ(titles.size(), windows.size());
}
