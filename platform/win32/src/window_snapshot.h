// The list of windows that a running EnumWindows took, seen by the lookups
// its callback makes on the same thread.
#pragma once

#include "desktop_table.h"

namespace win32::desktop {

// Installed for the length of one enumeration; nested enumerations stack.
// A callback that changes a window makes its thread read the desktop again.
class Snapshot {
public:
    explicit Snapshot(const Table* table) : outer_(active()) { active() = table; }
    ~Snapshot() { active() = outer_; }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    static const Table* current() { return active(); }
    static void invalidate() { active() = nullptr; }

private:
    static const Table*& active() {
        thread_local const Table* table = nullptr;
        return table;
    }
    const Table* outer_;
};

}  // namespace win32::desktop
