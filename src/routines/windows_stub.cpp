// Window search, threads and environment entries, not built yet: each
// reports failure.
#include <routines/entries.h>
#include <routines/frame.h>

namespace routines {
// Each entry answers with a constant and touches no storage, and both initialisers leave their
// fields as they find them.
void ThreadFields::set_initial_values(ThreadFields&) {}
void WindowFields::set_initial_values(WindowFields&) {}
}  // namespace routines

extern "C" {
int32_t STARTTHREAD(const char*) { return 1; }
char* VKGETENV() { return nullptr; }
int32_t SWITCHPROGRAM(const uint32_t*) { return 1; }
int32_t GETPROCESSID(const uint32_t*) { return 1; }
// Writes 0 before failing, so `window` must be a valid pointer even here.
int32_t GETWINDOWHANDLE(const uint32_t*, const char*, uint32_t* window) { *window = 0; return 1; }
int32_t W32ENUM(const uint32_t*, const char*, const int32_t*) { return 0; }
// Non-zero tells EnumWindows to go on, so a search passes every window and stores no match.
win32::BOOL VelkEnumProc(win32::HWND, win32::LPARAM) { return 1; }
win32::BOOL VelkEnumProc2(win32::HWND, win32::LPARAM) { return 1; }
}
