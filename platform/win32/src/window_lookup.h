// Finding a window's record on the desktop, for the window and message calls.
#pragma once

#include "desktop_table.h"

#include <win32/user.h>

#include <optional>

namespace win32::desktop {

// The record of a live window on the current desktop, or nullopt with the
// Win32 error set. During EnumWindows on this thread, the list it took is
// used instead of reading the desktop again.
std::optional<WindowRecord> find_live_window(HWND window);

// Runs `change` on the current desktop's table (see update_table) and
// makes later lookups on this thread read the desktop afresh. False, with
// the Win32 error set, when the desktop could not be used.
bool change_desktop(const std::function<bool(Table&)>& change);

// Sets the Win32 error that stands for errno.
void set_error_from_errno();

}  // namespace win32::desktop
