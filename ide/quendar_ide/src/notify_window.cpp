// The notify window: a plain top-level window whose messages are read from
// the queue by the waiting launch, never dispatched to a procedure of ours.
#include <quendar_ide/notify_window.h>

#include <win32/user.h>

#include <string>

namespace quendar_ide {
namespace {

constexpr const char* class_name = "QuendarNotify";

win32::LRESULT procedure(win32::HWND window, win32::UINT message, win32::WPARAM wparam,
                         win32::LPARAM lparam) {
    return win32::DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

Result<NotifyWindow> NotifyWindow::create() {
    win32::WNDCLASSA window_class{};
    window_class.lpfnWndProc = &procedure;
    window_class.lpszClassName = class_name;
    // A class registered by an earlier launch of this process is reused.
    win32::RegisterClassA(&window_class);
    win32::HWND window = win32::CreateWindowExA(0, class_name, "qlaunch", 0, 0, 0, 0, 0, 0,
                                                nullptr, nullptr, nullptr);
    if (window == 0) {
        const win32::DWORD error = win32::GetLastError();
        const char* path = win32::desktop_path();
        const char* refusal = win32::desktop_error();
        // A desktop lock held too long is explained by the desktop error,
        // which names the holder.
        std::string reason = path && error != win32::ERROR_TIMEOUT
                                 ? std::string(" on the desktop ") + path + ": " +
                                       win32::error_text(error)
                                 : std::string(": ") + (refusal ? refusal : "no desktop");
        return Result<NotifyWindow>::failure("cannot create the notify window" + reason);
    }
    return NotifyWindow(window);
}

NotifyWindow::~NotifyWindow() {
    if (window_ != 0) win32::DestroyWindow(window_);
}

}  // namespace quendar_ide
