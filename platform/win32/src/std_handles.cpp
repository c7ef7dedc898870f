// GetStdHandle/SetStdHandle: a process-wide table of three handles that
// starts as descriptors 0, 1 and 2; setting an entry moves no descriptor.
#include "last_error.h"

#include <atomic>

namespace win32 {

namespace {

std::atomic<HANDLE> standard[3] = {0, 1, 2};

std::atomic<HANDLE>* slot(DWORD which) {
    switch (which) {
    case STD_INPUT_HANDLE: return &standard[0];
    case STD_OUTPUT_HANDLE: return &standard[1];
    case STD_ERROR_HANDLE: return &standard[2];
    default: return nullptr;
    }
}

}  // namespace

HANDLE GetStdHandle(DWORD which) {
    auto* entry = slot(which);
    if (entry == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    return entry->load();
}

BOOL SetStdHandle(DWORD which, HANDLE handle) {
    auto* entry = slot(which);
    if (entry == nullptr) return detail::fail(ERROR_INVALID_HANDLE);
    entry->store(handle);
    return TRUE;
}

}  // namespace win32
