// The top-level window on the desktop that receives the launcher's
// completion message; it is removed from the desktop when its owner goes.
#pragma once

#include <quendar_ide/result.h>

#include <win32/user.h>

#include <utility>

namespace quendar_ide {

class NotifyWindow {
public:
    static Result<NotifyWindow> create();

    NotifyWindow(NotifyWindow&& other) noexcept : window_(std::exchange(other.window_, 0)) {}
    NotifyWindow& operator=(NotifyWindow&&) = delete;
    ~NotifyWindow();

    win32::HWND handle() const { return window_; }

private:
    explicit NotifyWindow(win32::HWND window) : window_(window) {}
    win32::HWND window_ = 0;
};

}  // namespace quendar_ide
