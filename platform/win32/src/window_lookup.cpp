// Window lookups on the desktop, with the enumeration's snapshot.
#include "window_lookup.h"

#include "desktop_dir.h"
#include "last_error.h"
#include "window_snapshot.h"

#include <cerrno>

namespace win32::desktop {

// Must run straight after the failing call, before another library call can change errno.
void set_error_from_errno() {
    SetLastError(detail::error_from_errno(errno));
}

// Returns a copy, so the result stays valid after the table or snapshot is gone.
std::optional<WindowRecord> find_live_window(HWND window) {
    if (window == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    // The snapshot's records were filtered for running owners when the enumeration began, so
    // liveness is not tested again. A handle missing from it is reported as invalid without a look
    // at the desktop.
    if (const Table* snapshot = Snapshot::current()) {
        if (const WindowRecord* w = snapshot->find(window)) {
            return *w;
        }
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    const std::string* dir = current_dir();
    if (dir == nullptr) {
        SetLastError(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    std::shared_ptr<const Table> table = current_table(*dir);
    const WindowRecord* w = table->find(window);
    // A record can outlast the process that made it, so finding one is not enough: its owner must
    // still run.
    if (w == nullptr || !is_running(w->owner())) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    return *w;
}

bool change_desktop(const std::function<bool(Table&)>& change) {
    // Comes first, so the snapshot is dropped even if the change then fails.
    Snapshot::invalidate();
    const std::string* dir = current_dir();
    if (dir == nullptr) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (!update_table(*dir, change)) {
        set_error_from_errno();
        return false;
    }
    return true;
}

}  // namespace win32::desktop
