// Test support for the window search and thread entries: a private desktop
// for each test process, the entry registry the entries are called through,
// and a child process that owns chosen windows.
#pragma once

#include <win32/user.h>

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace winenum_test {

// A window to create: class name and title.
struct WindowSpec {
    std::string class_name;
    std::string title;
};

// A child process that owns the given windows, created in order so that the
// last one is its topmost; they live until the child ends.
class WindowChild {
public:
    explicit WindowChild(std::initializer_list<WindowSpec> windows);
    ~WindowChild();
    WindowChild(const WindowChild&) = delete;
    WindowChild& operator=(const WindowChild&) = delete;

    uint32_t pid() const { return pid_; }
    // Handle of the i-th window, in creation order.
    win32::HWND window(size_t i) const { return windows_.at(i); }

    // Ends the child (its windows go with it) and reaps it.
    void end();

private:
    pid_t pid_ = -1;
    int input_ = -1;  // the child's standard input: closing it ends the child
    std::vector<win32::HWND> windows_;
};

// Every window on the desktop, topmost first.
std::vector<win32::HWND> all_windows();

// A window of this process, of class WindowClass unless told otherwise.
class OwnWindow {
public:
    explicit OwnWindow(const char* title, const char* class_name = "WindowClass");
    ~OwnWindow();
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;
    win32::HWND handle() const { return handle_; }

private:
    win32::HWND handle_;
};

}  // namespace winenum_test
