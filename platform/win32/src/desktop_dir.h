// The desktop directory: which one this process uses, created and checked.
#pragma once

#include <string>

namespace win32::desktop {

// The directory of the desktop the environment names (QUENDAR_DESKTOP, else
// $XDG_RUNTIME_DIR/quendar-desktop, else /dev/shm/quendar-desktop-UID
// when /dev/shm is writable, else /tmp/quendar-desktop-UID), created
// mode 0700 when missing. Null when it cannot be used: missing and not
// creatable, not a directory, owned by another user or open to group or
// others; the reason, naming the path, is then in win32::desktop_error().
// The string lives as long as the process.
const std::string* current_dir();

// Whether `dir`, a directory current_dir gave, lies on a file system held in
// memory (looked at once, when the directory was checked); false for any
// other.
bool held_in_memory(const std::string& dir);

// Makes `text` the reason that win32::desktop_error() gives, for a failure
// on a desktop that is itself sound (its lock held too long, say).
void record_desktop_error(const std::string& text);

}  // namespace win32::desktop
