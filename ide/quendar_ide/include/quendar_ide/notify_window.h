// A top-level window on the desktop that receives launchers' completion
// messages, owned by the thread that made it, whose launches read them; it
// is removed from the desktop when its owner goes. A launch makes one of
// its own unless given one (LaunchSpec::notify_window): an IDE that
// launches often keeps one for all its launches, as it keeps its window.
#pragma once

#include <quendar_ide/result.h>

#include <cstdint>
#include <utility>

namespace quendar_ide {

class NotifyWindow {
public:
    static Result<NotifyWindow> create();

    NotifyWindow(NotifyWindow&& other) noexcept : window_(std::exchange(other.window_, 0)) {}
    NotifyWindow& operator=(NotifyWindow&&) = delete;
    ~NotifyWindow();

    uint32_t handle() const { return window_; }

private:
    explicit NotifyWindow(uint32_t window) : window_(window) {}
    uint32_t window_ = 0;
};

}  // namespace quendar_ide
