// What this process alone knows of windows: its registered classes, the
// procedures of its own windows, and the queue pipes its threads made.
#pragma once

#include <win32/user.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win32::desktop {

struct LocalClass {
    ATOM atom = 0;
    std::string name;
    WNDPROC proc = nullptr;
};

struct LocalWindow {
    HWND handle = 0;
    uint32_t tid = 0;
    WNDPROC proc = nullptr;
    std::string class_name;
    const std::string* dir = nullptr;  // the desktop it lives on
    bool destroying = false;
};

// Class names compare without regard to case, as window classes do.
// add_class: the new atom, or 0 with the Win32 error set.
ATOM add_class(const char* name, WNDPROC proc);
bool remove_class(const char* name);
std::optional<LocalClass> find_class(const char* name_or_atom);

// Handles are numbered per desktop, so a window is named by its desktop
// (a current_dir() result) and its handle: a process that moves to another
// desktop never takes a window there for one it made on the first.
void add_window(const LocalWindow& window);
void remove_window(const std::string* dir, HWND handle);
std::optional<LocalWindow> find_window(const std::string* dir, HWND handle);
// Changes whenever a window joins or leaves this registry (and in a forked
// child, which holds none of its parent's windows), so that what a caller
// found stays good for as long as the generation it found it at is current.
namespace detail {
extern std::atomic<uint64_t> windows_generation;  // bumped under the registry lock, or in a fork child
}
inline uint64_t windows_generation() {
    return detail::windows_generation.load(std::memory_order_acquire);
}
// The procedure of this process's window that `handle` names, found by
// handle alone on any desktop: `windows` counts the windows of this process
// with that handle (on different desktops), and `proc` is set when there is
// exactly one. `generation` is the one it was found at.
struct OwnWindowProc {
    WNDPROC proc = nullptr;
    size_t windows = 0;
    uint64_t generation = 0;
};
OwnWindowProc own_window_proc(HWND handle);
// True when `handle` is a window of this process on `dir` owned by thread
// `tid`.
bool owned_by_thread(const std::string* dir, HWND handle, uint32_t tid);
// Marks the window as being destroyed; false when it is not ours or already
// is, so a DestroyWindow from inside WM_DESTROY does not recurse.
bool begin_destroy(const std::string* dir, HWND handle);
// The windows of thread `tid`, or of every thread when `tid` is 0, taken out
// of the registry.
std::vector<LocalWindow> take_windows(uint32_t tid);

// Takes the records of `windows` off the desktops they are on.
void remove_from_desktops(const std::vector<LocalWindow>& windows);

void add_queue_path(const std::string& path);
void remove_queue_path(const std::string& path);

// Arranges that a normal exit takes this process's windows off the desktop
// and unlinks its queue pipes (a killed process's are skipped by readers
// and cleaned up by the next writer).
void clean_up_at_exit();

}  // namespace win32::desktop
