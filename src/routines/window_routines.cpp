// The window and process routines: SWITCHPROGRAM brings a process's topmost
// window to the front, GETWINDOWHANDLE finds a window of a process by class
// and title, GETPROCESSID gives back the status word.
#include <routines/entries.h>
#include <routines/frame.h>

#include <rts/rts.h>
#include <win32/user.h>

#include <cstring>
#include <mutex>

namespace routines {
namespace {

// The criteria in W32ENUM and the found window field exist once per process,
// so two searches at once would see each other's criteria and results: the
// routines take turns. Only the search is held, never SetForegroundWindow.
std::mutex& search_turn() {
    static std::mutex turn;
    return turn;
}

// Stores the criteria in W32ENUM, called by name like every program.
void store_criteria(const uint32_t* process_id, char* title_text, int32_t* compare_length) {
    static rts::CallSite w32enum("W32ENUM");
    rts::call(w32enum, {rts::integer_by_reference(const_cast<uint32_t*>(process_id)),
                        rts::text_by_reference(title_text, title_width),
                        rts::integer_by_reference(compare_length)});
}

// Runs one search with `callback` over the desktop's windows, topmost first;
// the window it matched, or 0.
uint32_t search(WindowFields& f, win32::WNDENUMPROC callback) {
    f.found_window = 0;
    f.callback = callback;
    win32::EnumWindows(f.callback, reinterpret_cast<win32::LPARAM>(&f.found_window));
    return f.found_window;
}

// The number of leading bytes of the title text a window title must match:
// the characters before the first NUL, at least 1 (an empty text matches
// only an empty title), at most the 40 of the field. The text is never read
// past its NUL or its 40th byte.
int32_t compare_length(const char* title_text) {
    int32_t length = 0;
    while (length < title_width && title_text[length] != '\0') ++length;
    return length == 0 ? 1 : length;
}

}  // namespace
}  // namespace routines

extern "C" {

// 0 when a window of the process was found and brought to the front, 1 when
// the process has none.
int32_t SWITCHPROGRAM(const uint32_t* process_id) {
    routines::Storage& s = routines::enter();
    uint32_t window = 0;
    {
        const std::lock_guard<std::mutex> turn(routines::search_turn());
        // VelkEnumProc reads neither title nor length: whatever they hold will do.
        routines::store_criteria(process_id, s.window.title_text, &s.scratch_length);
        window = routines::search(s.window, &VelkEnumProc);
    }
    int32_t status = 1;
    if (window != 0) {
        // Raised or not, the window was found.
        win32::SetForegroundWindow(window);
        status = 0;
    }
    return routines::set_status(s, status);
}

// The status word as the previous entry left it; the process id is not read.
int32_t GETPROCESSID(const uint32_t*) {
    routines::Storage& s = routines::enter();
    return routines::status(s);
}

// 0 with the topmost window of the process whose class is WindowClass and
// whose title begins with the title text; 1 with 0 in `window` when there is
// none.
int32_t GETWINDOWHANDLE(const uint32_t* process_id, const char* title_text, uint32_t* window) {
    routines::Storage& s = routines::enter();
    uint32_t found = 0;
    {
        const std::lock_guard<std::mutex> turn(routines::search_turn());
        const int32_t length = routines::compare_length(title_text);
        s.scratch_length = length;
        // Only the compared bytes are taken from the caller; the rest of the
        // copy is NUL and never compared.
        std::memset(s.window.title_copy, 0, sizeof s.window.title_copy);
        std::memcpy(s.window.title_copy, title_text, static_cast<size_t>(length));
        routines::store_criteria(process_id, s.window.title_copy, &s.scratch_length);
        found = routines::search(s.window, &VelkEnumProc2);
    }
    *window = found;
    return routines::set_status(s, found != 0 ? 0 : 1);
}

}  // extern "C"
