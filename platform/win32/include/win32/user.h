// The user side of the Win32 subset on POSIX: the desktop, its top-level
// windows and their Z order, messages between processes, message boxes.
//
// A desktop is a per-user directory (QUENDAR_DESKTOP, else
// $XDG_RUNTIME_DIR/quendar-desktop, else /tmp/quendar-desktop-UID) of mode
// 0700. A window is a record there plus a datagram socket that receives the
// messages posted to it.
#pragma once

#include <win32/kernel.h>

#include <cstdint>

namespace win32 {

using HWND = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = uint16_t;
using HINSTANCE = void*;
using HMENU = void*;
using HICON = void*;
using HCURSOR = void*;
using HBRUSH = void*;

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_USER = 0x0400;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
};

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// The desktop this process uses; null when it cannot be opened (the reason,
// naming the path, is then in desktop_error()).
const char* desktop_path();
const char* desktop_error();

ATOM RegisterClassA(const WNDCLASSA* window_class);
BOOL UnregisterClassA(const char* class_name, HINSTANCE instance);

// Top-level windows only (parent must be 0). A new window is at the top of
// the Z order. 0 on failure.
HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* window_name,
                     DWORD style, int x, int y, int width, int height, HWND parent,
                     HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL SetWindowTextA(HWND window, const char* text);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Every live top-level window, visible or not, topmost first; FALSE from the
// callback stops it.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM lparam);
// The thread id of the window's owner; writes the process id when asked.
DWORD GetWindowThreadProcessId(HWND window, DWORD* process_id);
// At most max_count - 1 characters and a NUL; the count of characters copied.
int GetClassNameA(HWND window, char* buffer, int max_count);
int GetWindowTextA(HWND window, char* buffer, int max_count);
// Moves the window to the top of the Z order.
BOOL SetForegroundWindow(HWND window);

// Never blocks: FALSE for a window that is gone, a process that has ended, an
// invalid handle, or a full queue.
BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// To a window of the calling process: runs its window procedure on the
// calling thread and returns its result.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// 0 when it takes WM_QUIT, -1 on error, else non-zero.
BOOL GetMessageA(MSG* msg, HWND window, UINT filter_min, UINT filter_max);
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
BOOL PeekMessageA(MSG* msg, HWND window, UINT filter_min, UINT filter_max, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
void PostQuitMessage(int exit_code);

inline constexpr DWORD QS_ALLINPUT = 0x04FF;
inline constexpr DWORD QS_POSTMESSAGE = 0x0008;
// WAIT_OBJECT_0 + i when handle i is signalled, WAIT_OBJECT_0 + count when a
// message is waiting in the queue, WAIT_TIMEOUT, WAIT_FAILED.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                DWORD milliseconds, DWORD wake_mask);

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr int IDOK = 1;
// No screen here: writes "caption: text" and a line feed to standard error
// and returns IDOK.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

}  // namespace win32
