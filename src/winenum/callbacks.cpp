// The EnumWindows callbacks of W32ENUM: VelkEnumProc matches a window by its
// process, VelkEnumProc2 by its process, class and the beginning of its title.
#include <winenum/program.h>

#include <routines/entries.h>
#include <win32/user.h>

#include <algorithm>
#include <cstring>

namespace winenum {
namespace {

// "WindowClass" and its NUL. Class names are read with room for 11
// characters, so any class whose name begins with WindowClass passes.
constexpr char required_class[] = "WindowClass";
static_assert(sizeof required_class == 12);

constexpr win32::BOOL stop = win32::FALSE;
constexpr win32::BOOL go_on = win32::TRUE;

// A window that is gone by the time it is tested reads as process 0; it
// belongs to no process, so a search for process 0 never reports it.
bool of_target_process(Storage& s, win32::HWND window) {
    win32::GetWindowThreadProcessId(window, &s.window_process_id);
    return s.window_process_id != 0 && s.window_process_id == s.target_process_id;
}

// Stores the match where the caller's lParam points and stops the search.
win32::BOOL found(Storage& s, win32::HWND window, win32::LPARAM found_window) {
    *reinterpret_cast<uint32_t*>(found_window) = window;
    s.result = stop;
    return s.result;
}

win32::BOOL not_this_one(Storage& s) {
    s.result = go_on;
    return s.result;
}

}  // namespace
}  // namespace winenum

extern "C" {

win32::BOOL VelkEnumProc(win32::HWND window, win32::LPARAM found_window) {
    winenum::Storage& s = winenum::enter();
    if (!winenum::of_target_process(s, window)) return winenum::not_this_one(s);
    return winenum::found(s, window, found_window);
}

win32::BOOL VelkEnumProc2(win32::HWND window, win32::LPARAM found_window) {
    using namespace winenum;
    Storage& s = enter();
    if (!of_target_process(s, window)) return not_this_one(s);

    win32::GetClassNameA(window, s.buffer, sizeof required_class);
    if (std::memcmp(s.buffer, required_class, sizeof required_class) != 0)
        return not_this_one(s);

    win32::GetWindowTextA(window, s.buffer, sizeof s.buffer);
    // The compare length comes from whoever called W32ENUM last, or is still
    // spaces when nobody has: kept within the two 40-byte fields it compares.
    const size_t length = static_cast<size_t>(
        std::clamp<int32_t>(s.compare_length, 0, static_cast<int32_t>(title_width)));
    if (std::memcmp(s.buffer, s.title_text, length) != 0) return not_this_one(s);

    return found(s, window, found_window);
}

}  // extern "C"
