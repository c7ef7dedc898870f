// The desktop directory's checks, and bad input on the desktop: stray
// files, a garbled or cut table, records that are not posted messages.
#include "peer.h"

#include "../support/stopped_lock_holder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

using namespace win32;
using user_test::all_windows;
using user_test::Peer;
using user_test::TestDesktop;

namespace fs = std::filesystem;

namespace {

HWND make_window(const char* title) {
    static bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "Plain";
        return RegisterClassA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExA(0, "Plain", title, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

size_t open_descriptor_count() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

// Replaces the window table as a writer would, by rename.
// The path of the (last listed) message queue pipe in `dir`; empty when none.
std::string queue_in(const std::string& dir) {
    std::string path;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_fifo()) path = entry.path();
    }
    return path;
}

void replace_table(const TestDesktop& desktop, const std::string& bytes) {
    write_file(desktop.dir() + "/replacement", bytes);
    fs::rename(desktop.dir() + "/replacement", desktop.dir() + "/windows");
}

}  // namespace

TEST(Desktop, DirectoryIsCreatedPrivate) {
    TestDesktop base;
    std::string dir = base.dir() + "/made";
    ::setenv("QUENDAR_DESKTOP", dir.c_str(), 1);
    ASSERT_STREQ(desktop_path(), dir.c_str());
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(make_window("x"), 0u);
}

TEST(Desktop, WithoutANamedDesktopTheRuntimeDirectoryHoldsIt) {
    TestDesktop base;
    ::setenv("QUENDAR_DESKTOP", "", 1);  // empty names nothing
    ::setenv("XDG_RUNTIME_DIR", base.dir().c_str(), 1);
    ASSERT_NE(desktop_path(), nullptr) << desktop_error();
    EXPECT_EQ(std::string(desktop_path()), base.dir() + "/quendar-desktop");
    struct stat st {};
    ASSERT_EQ(::stat(desktop_path(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Desktop, WithoutARuntimeDirectorySharedMemoryHoldsIt) {
    TestDesktop base;
    ::setenv("QUENDAR_DESKTOP", "", 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    const bool shared_memory = ::access("/dev/shm", W_OK | X_OK) == 0;
    const std::string expected =
        (shared_memory ? "/dev/shm" : "/tmp") + ("/quendar-desktop-" + std::to_string(getuid()));
    const bool existed = ::access(expected.c_str(), F_OK) == 0;
    ASSERT_NE(desktop_path(), nullptr) << desktop_error();
    EXPECT_EQ(std::string(desktop_path()), expected);
    if (!existed) ::rmdir(expected.c_str());  // the user's own desktop stays
}

TEST(Desktop, UnsafeDirectoriesAreRefusedNamingPathAndFault) {
    TestDesktop base;
    struct Case {
        const char* name;
        void (*prepare)(const std::string& path);
        const char* fault;
    };
    const Case cases[] = {
        {"open755", [](const std::string& p) { ::mkdir(p.c_str(), 0700), ::chmod(p.c_str(), 0755); },
         "open to group or others (mode 0755)"},
        {"open701", [](const std::string& p) { ::mkdir(p.c_str(), 0700), ::chmod(p.c_str(), 0701); },
         "open to group or others (mode 0701)"},
        {"file", [](const std::string& p) { write_file(p, "x"); }, "not a directory"},
        {"link", [](const std::string& p) { ::mkdir((p + "-target").c_str(), 0700), ::symlink((p + "-target").c_str(), p.c_str()); },
         "not a directory"},
        {"foreign", [](const std::string& p) {
             ::mkdir(p.c_str(), 0700);
             if (::chown(p.c_str(), 4242, 4242) != 0) {
                 ::setenv("QUENDAR_TEST_NOT_ROOT", "1", 1);
             }
         },
         "owned by uid 4242, not by this user"},
        {"missing/parent", [](const std::string&) {}, "cannot create the directory"},
    };
    for (const Case& c : cases) {
        std::string path = base.dir() + "/" + c.name;
        c.prepare(path);
        if (std::getenv("QUENDAR_TEST_NOT_ROOT") != nullptr) {
            ::unsetenv("QUENDAR_TEST_NOT_ROOT");
            continue;  // only root can give a directory away
        }
        ::setenv("QUENDAR_DESKTOP", path.c_str(), 1);
        EXPECT_EQ(desktop_path(), nullptr) << c.name;
        std::string error = desktop_error();
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
        EXPECT_EQ(make_window("refused"), 0u) << c.name;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        EXPECT_FALSE(PostMessageA(1, WM_USER, 0, 0));
        EXPECT_FALSE(EnumWindows([](HWND, LPARAM) -> BOOL { return TRUE; }, 0));
    }
}

// Without a desktop named in the environment, the shared fallback path may
// have been taken by another user first: the refusal says how to choose
// another desktop. The user who finds it taken is a child given a uid of its
// own, so that no real user's desktop is touched.
TEST(Desktop, FallbackTakenByAnotherUserSaysHowToChooseAnother) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a directory away";
    constexpr uid_t user = 4243, taker = 4242;
    const std::string name = "/quendar-desktop-" + std::to_string(user);
    for (const char* parent : {"/dev/shm", "/tmp"}) {
        const std::string path = parent + name;
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path << ": " << std::strerror(errno);
        ASSERT_EQ(::chown(path.c_str(), taker, taker), 0);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::unsetenv("QUENDAR_DESKTOP");
        ::unsetenv("XDG_RUNTIME_DIR");
        if (::setuid(user) != 0) ::_exit(2);
        if (desktop_path() != nullptr) ::_exit(3);
        const std::string error = desktop_error();
        const bool told = error.find("owned by uid 4242") != std::string::npos &&
                          error.find("; set XDG_RUNTIME_DIR or QUENDAR_DESKTOP to choose "
                                     "another desktop") != std::string::npos;
        if (!told) std::fprintf(stderr, "refusal: [%s]\n", error.c_str());
        ::_exit(told ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const char* parent : {"/dev/shm", "/tmp"}) ::rmdir((parent + name).c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Desktop, StrayAndGarbledFilesAreSkipped) {
    TestDesktop desktop;
    write_file(desktop.dir() + "/notes.txt", "hello");
    write_file(desktop.dir() + "/q-1-2-3", std::string(100, '\xff'));
    write_file(desktop.dir() + "/windows.new", "half a table");
    fs::create_directory(desktop.dir() + "/sub");

    for (const std::string& table : {std::string(), std::string(4096, '\0'),
                                     std::string(10000, '\xa5'), std::string("QDSK")}) {
        replace_table(desktop, table);
        EXPECT_TRUE(all_windows().empty());
    }
    HWND w = make_window("after garbage");
    ASSERT_NE(w, 0u);
    EXPECT_EQ(all_windows(), std::vector<HWND>{w});
}

// A table stamped with another boot's id was left by an earlier boot and
// reads as no window. No boot outlives a file system held in memory: there
// the stamp is not looked at.
TEST(Desktop, TableOfAnEarlierBootReadsAsNoWindowUnlessHeldInMemory) {
    for (const char* parent : {"/tmp", "/dev/shm"}) {
        TestDesktop desktop(parent);
        HWND w = make_window("stamped");
        ASSERT_NE(w, 0u);
        std::string table = read_file(desktop.dir() + "/windows");
        const size_t boot_id_at = 16;
        table.replace(boot_id_at, 36, "00000000-0000-0000-0000-000000000000");
        replace_table(desktop, table);
        struct statfs fs {};
        ASSERT_EQ(::statfs(desktop.dir().c_str(), &fs), 0);
        const bool in_memory = fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC;
        EXPECT_EQ(all_windows(), in_memory ? std::vector<HWND>{w} : std::vector<HWND>{}) << parent;
        DestroyWindow(w);
    }
}

TEST(Desktop, RecordsCutShortOrGarbledAreSkipped) {
    TestDesktop desktop;
    Peer peer;
    HWND bottom = peer.ask_number("create PeerClass bottom");
    HWND middle = peer.ask_number("create PeerClass middle");
    HWND top = peer.ask_number("create PeerClass top");
    ASSERT_EQ(all_windows(), (std::vector<HWND>{top, middle, bottom}));
    const std::string table = read_file(desktop.dir() + "/windows");
    const size_t header = 64, record = (table.size() - header) / 3;

    replace_table(desktop, table.substr(0, table.size() - record / 2));  // last one cut off
    EXPECT_EQ(all_windows(), (std::vector<HWND>{top, middle}));

    std::string garbled = table;
    garbled[header + record + 300] ^= 0x55;  // a byte of the middle record's title
    replace_table(desktop, garbled);
    EXPECT_EQ(all_windows(), (std::vector<HWND>{top, bottom}));
    char title[32];
    EXPECT_EQ(GetWindowTextA(middle, title, sizeof title), 0);
    EXPECT_FALSE(PostMessageA(middle, WM_USER, 0, 0));
}

TEST(Desktop, RecordsThatAreNotPostedMessagesAreDropped) {
    TestDesktop desktop;
    HWND mine = make_window("receiver");
    ASSERT_NE(mine, 0u);
    const std::string queue_path = queue_in(desktop.dir());
    ASSERT_FALSE(queue_path.empty());
    const size_t open_before = open_descriptor_count();
    int sender = ::open(queue_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(sender, 0);
    auto write_bytes = [&](const std::string& bytes) {
        ASSERT_EQ(::write(sender, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
    // Records with a bad magic, addressed to a window that is not this
    // thread's, and a run of zeros, around one sound record.
    std::string good(32, '\0');
    std::memcpy(good.data(), "QPST", 4);
    std::memcpy(good.data() + 4, &mine, 4);
    UINT message = WM_USER + 9;
    std::memcpy(good.data() + 8, &message, 4);
    std::string other_window = good;
    HWND not_mine = mine + 77;
    std::memcpy(other_window.data() + 4, &not_mine, 4);
    std::string bad_magic = good;
    bad_magic[0] = 'X';
    write_bytes(bad_magic);
    write_bytes(other_window);
    write_bytes(std::string(1000 * 32, '\0'));
    write_bytes(good);
    write_bytes(bad_magic + other_window);
    ::close(sender);

    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 9);
    EXPECT_EQ(m.hwnd, mine);
    EXPECT_FALSE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(open_descriptor_count(), open_before);
}

// A killed process leaves its queue pipes behind, and once its windows were
// destroyed no record leads a writer to them: the next queue made on the
// desktop clears them out, and leaves alone what is not a queue pipe.
TEST(Desktop, QueuesLeftByKilledProcessesAreSweptAndNeverReached) {
    TestDesktop desktop;
    Peer peer;
    HWND gone = peer.ask_number("create PeerClass soon destroyed");
    ASSERT_EQ(peer.ask("destroy " + std::to_string(gone)), "1");
    const std::string prefix = "q-" + std::to_string(peer.pid()) + "-";
    auto left_behind = [&] {
        int queues = 0;
        for (const auto& entry : fs::directory_iterator(desktop.dir())) {
            queues += entry.path().filename().string().rfind(prefix, 0) == 0 && entry.is_fifo();
        }
        return queues;
    };
    ASSERT_EQ(left_behind(), 1);
    peer.kill_and_reap();
    write_file(desktop.dir() + "/q-1-1-1", "a file that only looks like a queue");

    EXPECT_FALSE(PostMessageA(gone, WM_USER, 0, 0));
    HWND mine = make_window("sweeper");
    ASSERT_NE(mine, 0u);
    EXPECT_EQ(left_behind(), 0);
    EXPECT_TRUE(fs::exists(desktop.dir() + "/q-1-1-1"));
    EXPECT_EQ(all_windows(), std::vector<HWND>{mine});
    EXPECT_TRUE(PostMessageA(mine, WM_USER, 0, 0));
}

// Only the desktop's user may post: another user cannot open a queue.
TEST(Desktop, AnotherUserCannotPost) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can act as another user";
    }
    TestDesktop desktop;
    HWND mine = make_window("receiver");
    ASSERT_NE(mine, 0u);
    const std::string queue_path = queue_in(desktop.dir());
    ASSERT_FALSE(queue_path.empty());

    // The child only makes system calls between fork and _exit.
    pid_t child = ::fork();
    if (child == 0) {
        bool refused = ::setresuid(4242, 4242, 4242) == 0 &&
                       ::open(queue_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) < 0 &&
                       errno == EACCES;
        ::_exit(refused ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user opened the queue";

    MSG m{};
    EXPECT_FALSE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) << m.message;
    ASSERT_TRUE(PostMessageA(mine, WM_USER + 6, 0, 0));
    ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 6);
}

// A process stopped while it holds the desktop's lock freezes no one: a
// window create gives up within the bound and the reason names the holder.
TEST(Desktop, LockHeldByAStoppedProcessGivesWayToAnErrorNamingIt) {
    TestDesktop desktop;
    ASSERT_NE(make_window("before"), 0u);
    const std::string lock_path = desktop.dir() + "/lock";
    test_support::StoppedLockHolder holder(lock_path);

    auto start = std::chrono::steady_clock::now();
    HWND refused = make_window("during");
    DWORD error = GetLastError();
    auto waited = std::chrono::steady_clock::now() - start;
    std::string reason = desktop_error();
    const pid_t holder_pid = holder.pid();
    holder.stop();

    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(error, ERROR_TIMEOUT);
    EXPECT_GE(waited, std::chrono::seconds(4));
    EXPECT_LT(waited, std::chrono::seconds(30)) << "the wait for the lock ends near its 5 seconds";
    EXPECT_EQ(reason, "the desktop lock " + lock_path + " is still held after 5 seconds by process " +
                          std::to_string(holder_pid) + " (user_tests, stopped)");
    EXPECT_NE(make_window("after"), 0u) << "the lock is free once its holder has gone";
}

// A holder that keeps changing the table is busy, not stuck: a window create
// waits for it past the 5 seconds and is made once it lets go. (On a loaded
// machine busy processes can keep a waiter from the lock that long.)
TEST(Desktop, LockHeldWhileTheTableKeepsChangingIsWaitedFor) {
    TestDesktop desktop;
    ASSERT_NE(make_window("before"), 0u);
    const std::string lock_path = desktop.dir() + "/lock";
    const std::string table_path = desktop.dir() + "/windows";
    const std::string copy_path = desktop.dir() + "/windows.copy";
    const std::string table = read_file(table_path);
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    // The child only makes system calls between fork and its end: for 7
    // seconds it puts a fresh copy of the table in place twice a second.
    pid_t holder = ::fork();
    if (holder == 0) {
        int fd = ::open(lock_path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "x", 1) != 1) ::_exit(1);
        for (int i = 0; i < 14; ++i) {
            const timespec half{0, 500000000};
            ::nanosleep(&half, nullptr);
            int copy = ::open(copy_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (copy < 0 || ::write(copy, table.data(), table.size()) != static_cast<ssize_t>(table.size()) ||
                ::close(copy) != 0 || ::rename(copy_path.c_str(), table_path.c_str()) != 0)
                ::_exit(1);
        }
        ::_exit(0);  // which lets go of the lock
    }
    ASSERT_GT(holder, 0);
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);

    auto start = std::chrono::steady_clock::now();
    HWND made = make_window("during");
    auto waited = std::chrono::steady_clock::now() - start;
    int status = -1;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the holder could not change the table";
    EXPECT_NE(made, 0u) << desktop_error();
    EXPECT_GE(waited, std::chrono::seconds(6)) << "made while the lock was held";
}

TEST(MessageBox, WritesCaptionAndTextToStandardError) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    int saved = ::dup(2);
    ::dup2(pipe_ends[1], 2);
    int result = MessageBoxA(0, "line one\nline two", "Quendar", MB_OK);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(pipe_ends[1]);
    char got[128] = {};
    ssize_t n = ::read(pipe_ends[0], got, sizeof got - 1);
    ::close(pipe_ends[0]);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(std::string(got, n > 0 ? n : 0), "Quendar: line one\nline two\n");
}
