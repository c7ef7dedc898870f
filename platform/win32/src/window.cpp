// Window classes and top-level windows: creation, destruction, titles, the
// Z order and enumeration.
#include <win32/user.h>

#include "desktop_dir.h"
#include "desktop_record.h"
#include "message_queue.h"
#include "window_lookup.h"
#include "window_registry.h"
#include "window_snapshot.h"

#include <algorithm>
#include <cstring>

namespace win32 {

using namespace desktop;

namespace {

// A null text gives an empty string. strnlen stops at layout::max_text, so a longer title is cut
// to that length instead of failing the call, while RegisterClassA rejects a class name that is
// too long.
std::string clipped(const char* text) {
    if (text == nullptr) {
        return {};
    }
    return std::string(text, strnlen(text, layout::max_text));
}

// At most max_count - 1 characters and a NUL; the count copied.
int copy_out(const std::string& text, char* buffer, int max_count) {
    // The check comes before the subtraction below: a max_count of 0 would become -1 and turn into
    // a huge size_t.
    if (buffer == nullptr || max_count <= 0) {
        return 0;
    }
    // One byte is kept back for the NUL. A 10-character text with max_count 5 copies 4 characters
    // and returns 4; with max_count 1 just the NUL is written and the result is 0.
    size_t n = std::min(text.size(), static_cast<size_t>(max_count - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace

// A class name below 0x10000 is an atom and not a pointer, so that test must come before the name
// is read. The length is checked here because a class name, unlike a title, is refused and not
// clipped.
ATOM RegisterClassA(const WNDCLASSA* window_class) {
    if (window_class == nullptr || window_class->lpfnWndProc == nullptr ||
        window_class->lpszClassName == nullptr ||
        reinterpret_cast<uintptr_t>(window_class->lpszClassName) < 0x10000 ||
        window_class->lpszClassName[0] == '\0' ||
        std::strlen(window_class->lpszClassName) > layout::max_text) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return add_class(window_class->lpszClassName, window_class->lpfnWndProc);
}

BOOL UnregisterClassA(const char* class_name, HINSTANCE) {
    return remove_class(class_name) ? TRUE : FALSE;
}

// Checks the arguments, binds the thread's queue, then publishes the record on the desktop and in
// the process registry as one step. The style, position, menu and instance arguments are ignored.
HWND CreateWindowExA(DWORD, const char* class_name, const char* window_name, DWORD, int, int,
                     int, int, HWND parent, HMENU, HINSTANCE, void*) {
    if (parent != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);  // top-level windows only
        return 0;
    }
    if (class_name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::optional<LocalClass> window_class = find_class(class_name);
    if (!window_class) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return 0;
    }
    const std::string* dir = current_dir();
    if (dir == nullptr) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // The queue is bound before the window exists, so a failure here leaves no desktop record or
    // registry entry to undo.
    if (!ThreadQueue::current().bind_on(dir)) {
        set_error_from_errno();
        return 0;
    }
    clean_up_at_exit();
    ProcessIdentity self = own_identity();
    // The handle starts at 0 and is filled in by the change below; the failure path relies on that
    // 0.
    WindowRecord record{0, self.pid, own_thread_id(), self.start_time, window_class->name,
                        clipped(window_name)};
    // The window joins this process's registry while the desktop is locked,
    // before any other process can see it, so a message posted to it as
    // soon as it appears is not dropped as foreign.
    bool ok = change_desktop([&](Table& t) {
        record.handle = t.allocate_handle();
        // The front of the list is the top of the Z order, so a new window starts on top. The
        // record is copied here, so its handle must be set first.
        t.windows.insert(t.windows.begin(), record);
        add_window({record.handle, record.tid, window_class->proc, window_class->name, dir, false});
        return true;
    });
    if (!ok) {
        // A handle other than 0 shows that the change ran and registered the window before the
        // update failed, so the registry entry has to be taken out again.
        if (record.handle != 0) {
            remove_window(dir, record.handle);
        }
        return 0;
    }
    return record.handle;
}

// The order is: mark as destroying, call the window procedure, remove the desktop record, remove
// the registry entry. During WM_DESTROY the window can therefore still be found by its handle.
BOOL DestroyWindow(HWND window) {
    const std::string* dir = current_dir();
    std::optional<LocalWindow> local = find_window(dir, window);
    if (!local) {
        // A window that is live on the desktop but is not in this process's registry belongs to
        // someone else, which gives access denied; otherwise the handle names nothing.
        SetLastError(find_live_window(window) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!begin_destroy(dir, window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // already being destroyed
        return FALSE;
    }
    // The procedure is called through a copy of the entry, with no registry lock held, so it may
    // call back into functions that take that lock.
    local->proc(window, WM_DESTROY, 0, 0);
    bool ok = change_desktop([window](Table& t) {
        return std::erase_if(t.windows, [window](const WindowRecord& w) {
                   return w.handle == window;
               }) > 0;
    });
    // Done even when the desktop update failed; otherwise the entry would stay marked as
    // destroying and a later call could not remove it.
    remove_window(dir, window);
    return ok ? TRUE : FALSE;
}

BOOL IsWindow(HWND window) {
    return find_live_window(window) ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND window, const char* text) {
    bool found = false;
    // change_desktop tells whether the desktop could be used, so whether the window existed comes
    // back separately through found. When ok is false the error is already set and must not be
    // overwritten.
    bool ok = change_desktop([&](Table& t) {
        if (WindowRecord* w = t.find(window)) {
            w->title = clipped(text);
            found = true;
        }
        return found;
    });
    if (ok && !found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return ok && found ? TRUE : FALSE;
}

// WM_CLOSE leads to DestroyWindow, which in turn sends WM_DESTROY to the window's own procedure.
// Other messages have no default action and give 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) {
        DestroyWindow(window);
    }
    return 0;
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM lparam) {
    if (callback == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string* dir = current_dir();
    if (dir == nullptr) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Holding the shared pointer keeps this table alive for the whole enumeration, since the
    // snapshot below points into it.
    std::shared_ptr<const Table> table = current_table(*dir);
    LivenessCache live;
    // The handles are copied first: the callback may create, destroy or
    // reorder windows, and every window live at the start is presented.
    std::vector<HWND> handles;
    handles.reserve(table->windows.size());
    for (const WindowRecord& w : table->windows) {
        if (live.is_running(w.owner())) {
            handles.push_back(w.handle);
        }
    }
    // Lookups from the callback see only the live windows.
    Table live_only;
    if (handles.size() != table->windows.size()) {
        // update_table is called directly because change_desktop would also drop the snapshot of
        // an enumeration that this one is nested in.
        update_table(*dir, [](Table&) { return false; });  // drops the ended owners' records
        for (const WindowRecord& w : table->windows) {
            if (live.is_running(w.owner())) {
                live_only.windows.push_back(w);
            }
        }
    }
    // With 5 records of which 2 have ended owners, 3 handles were collected, the sizes differ and
    // the filtered copy is used. With equal sizes the table itself serves and nothing is copied.
    const Table* seen = handles.size() != table->windows.size() ? &live_only : table.get();
    // Declared after the tables it may point to, so it is removed before they are destroyed, also
    // on the early return when the callback stops the enumeration.
    Snapshot snapshot(seen);
    for (HWND h : handles) {
        if (!callback(h, lparam)) {
            return FALSE;
        }
    }
    return TRUE;
}

// An unknown window gives 0 for both the thread and the process, with the error set by the lookup.
DWORD GetWindowThreadProcessId(HWND window, DWORD* process_id) {
    std::optional<WindowRecord> w = find_live_window(window);
    if (process_id != nullptr) {
        *process_id = w ? w->pid : 0;
    }
    return w ? w->tid : 0;
}

int GetClassNameA(HWND window, char* buffer, int max_count) {
    std::optional<WindowRecord> w = find_live_window(window);
    return copy_out(w ? w->class_name : std::string(), buffer, max_count);
}

int GetWindowTextA(HWND window, char* buffer, int max_count) {
    std::optional<WindowRecord> w = find_live_window(window);
    return copy_out(w ? w->title : std::string(), buffer, max_count);
}

// Moves the record to the front and keeps the relative order of the others: A B C D with C chosen
// becomes C A B D. A window already in front stays there.
BOOL SetForegroundWindow(HWND window) {
    bool found = false;
    bool ok = change_desktop([&](Table& t) {
        auto it = std::find_if(t.windows.begin(), t.windows.end(),
                               [window](const WindowRecord& w) { return w.handle == window; });
        found = it != t.windows.end();
        if (found) {
            // it + 1 is valid because the search found an element; rotating with the end iterator
            // would step past the list.
            std::rotate(t.windows.begin(), it, it + 1);
        }
        return found;
    });
    if (ok && !found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return ok && found ? TRUE : FALSE;
}

}  // namespace win32
