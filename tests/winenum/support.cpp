// Test support for the window search and thread entries: the private desktop,
// the entry registry and the window-owning child process.
#include "support.h"

#include <startup/registry.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace winenum_test {
namespace {

// Each test process that uses windows gets a desktop of its own, made on
// first use, so that no window of another test or of the user's session
// takes part in a search.
std::string& desktop() {
    static std::string path = [] {
        char pattern[] = "/tmp/winenum-desktop-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            ADD_FAILURE() << "cannot make a test desktop";
            return std::string();
        }
        setenv("QUENDAR_DESKTOP", pattern, 1);
        return std::string(pattern);
    }();
    return path;
}
bool desktop_made = false;

void use_private_desktop() {
    desktop();
    desktop_made = true;
}

// The executable's registry, so that the routine library finds W32ENUM by
// name as it does in the launcher.
class Environment : public testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(startup::hand_over_executable_registry()); }
    void TearDown() override {
        if (!desktop_made) return;
        std::error_code ignored;
        std::filesystem::remove_all(desktop(), ignored);
    }
};

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new Environment);

// Reads one line from `fd`, waiting at most ten seconds for it.
std::string read_line(int fd) {
    std::string line;
    char c;
    while (line.empty() || line.back() != '\n') {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, 10'000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        line += c;
    }
    return line;
}

}  // namespace

WindowChild::WindowChild(std::initializer_list<WindowSpec> windows) {
    use_private_desktop();
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return;
    }
    if (pipe2(output, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        close(input[0]);
        close(input[1]);
        return;
    }
    std::vector<std::string> words{WINDOW_CHILD};
    for (const WindowSpec& w : windows) {
        words.push_back(w.class_name);
        words.push_back(w.title);
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    const int error = posix_spawn(&pid_, WINDOW_CHILD, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    input_ = input[1];
    if (error != 0) {
        ADD_FAILURE() << "cannot start " << WINDOW_CHILD;
        pid_ = -1;
        close(output[0]);
        return;
    }

    std::istringstream report(read_line(output[0]));
    close(output[0]);
    uint32_t reported_pid = 0;
    report >> reported_pid;
    EXPECT_EQ(reported_pid, static_cast<uint32_t>(pid_)) << "the window child did not start";
    for (win32::HWND w; report >> w;) windows_.push_back(w);
    EXPECT_EQ(windows_.size(), windows.size()) << "the window child made too few windows";
}

WindowChild::~WindowChild() { end(); }

void WindowChild::end() {
    if (input_ >= 0) close(input_);
    input_ = -1;
    if (pid_ > 0) {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
}

std::vector<win32::HWND> all_windows() {
    use_private_desktop();
    std::vector<win32::HWND> windows;
    win32::EnumWindows(
        [](win32::HWND w, win32::LPARAM list) {
            reinterpret_cast<std::vector<win32::HWND>*>(list)->push_back(w);
            return win32::TRUE;
        },
        reinterpret_cast<win32::LPARAM>(&windows));
    return windows;
}

OwnWindow::OwnWindow(const char* title, const char* class_name) {
    use_private_desktop();
    win32::WNDCLASSA c{};
    c.lpfnWndProc = &win32::DefWindowProcA;
    c.lpszClassName = class_name;
    win32::RegisterClassA(&c);  // already registered by an earlier window: fine
    handle_ = win32::CreateWindowExA(0, class_name, title, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                                     nullptr);
    EXPECT_NE(handle_, 0u) << "cannot create a window of this process";
}

OwnWindow::~OwnWindow() { win32::DestroyWindow(handle_); }

}  // namespace winenum_test
