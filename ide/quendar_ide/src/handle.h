// Owned Win32 handles, closed when their owner goes.
#pragma once

#include <win32/kernel.h>

#include <utility>

namespace quendar_ide {

class Handle {
public:
    Handle() = default;
    explicit Handle(win32::HANDLE h) : h_(h) {}
    Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, 0)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            h_ = std::exchange(other.h_, 0);
        }
        return *this;
    }
    ~Handle() { reset(); }

    win32::HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != 0; }
    void reset() {
        if (h_ != 0) win32::CloseHandle(std::exchange(h_, 0));
    }

private:
    win32::HANDLE h_ = 0;  // 0 is never a created object's handle
};

}  // namespace quendar_ide
