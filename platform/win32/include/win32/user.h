// The user side of the Win32 subset on POSIX: the desktop, its top-level
// windows and their Z order, messages between processes, message boxes.
//
// A desktop is a per-user directory (QUENDAR_DESKTOP, else
// $XDG_RUNTIME_DIR/quendar-desktop, else quendar-desktop-UID in /dev/shm or,
// without a writable /dev/shm, in /tmp) of mode 0700. A window is a record
// there plus a named pipe that receives the messages posted to it.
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

// Error numbers of GetLastError for windows and queues.
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
inline constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
inline constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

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

// The desktop this process uses, created when missing; null when it cannot
// be used (the reason, naming the path and what is wrong, is then in
// desktop_error()). Window functions fail with ERROR_ACCESS_DENIED then.
// A change of the window table (creating, destroying, retitling or raising a
// window) waits a few seconds at most for the desktop's lock, then fails
// with ERROR_TIMEOUT; desktop_error() then names the lock's holder.
const char* desktop_path();
const char* desktop_error();

// Classes belong to the registering process; names compare without regard to
// case and hold at most 255 characters. The class's atom, or 0 on failure.
ATOM RegisterClassA(const WNDCLASSA* window_class);
BOOL UnregisterClassA(const char* class_name, HINSTANCE instance);

// Top-level windows only (parent must be 0), owned by the calling thread,
// whose queue receives their messages. A new window is at the top of the Z
// order. A title keeps its first 255 characters. No creation messages are
// sent. 0 on failure.
HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* window_name,
                     DWORD style, int x, int y, int width, int height, HWND parent,
                     HMENU menu, HINSTANCE instance, void* param);
// Any thread of the owning process may destroy a window; the procedure gets
// WM_DESTROY first. A process's windows also leave the desktop when it exits
// or the owning thread ends.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL SetWindowTextA(HWND window, const char* text);
// WM_CLOSE destroys the window; every other message gives 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Every live top-level window, visible or not, topmost first; FALSE from the
// callback stops it (and EnumWindows then returns FALSE). Lookups that the
// callback makes read the list taken at the start, until it changes a window.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM lparam);
// The thread id of the window's owner; writes the process id when asked.
// 0 (and process id 0) for a window that is not there.
DWORD GetWindowThreadProcessId(HWND window, DWORD* process_id);
// At most max_count - 1 characters and a NUL; the count of characters copied.
int GetClassNameA(HWND window, char* buffer, int max_count);
int GetWindowTextA(HWND window, char* buffer, int max_count);
// Moves the window to the top of the Z order.
BOOL SetForegroundWindow(HWND window);

// Never blocks: FALSE for a window that is gone, a process that has ended, an
// invalid handle (ERROR_INVALID_WINDOW_HANDLE), or a full queue
// (ERROR_NOT_ENOUGH_QUOTA; a queue holds at least 10,000 messages that its
// thread has not yet looked at, fewer only for a user whose pipes the system
// keeps small: over fs.pipe-user-pages-soft).
BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// To a window of the calling process: runs its window procedure on the
// calling thread and returns its result. A window of another process is not
// reached: 0 with ERROR_NOT_SUPPORTED (ERROR_INVALID_WINDOW_HANDLE when no
// such window exists).
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Waits for a message of the calling thread's windows (window 0: any of
// them; range 0-0: any message). 0 when it takes WM_QUIT, -1 on error (also
// for a thread that has never had a window nor a quit posted, which no
// message could ever reach), else non-zero.
BOOL GetMessageA(MSG* msg, HWND window, UINT filter_min, UINT filter_max);
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
BOOL PeekMessageA(MSG* msg, HWND window, UINT filter_min, UINT filter_max, UINT remove);
// There is no keyboard: nothing to translate, always FALSE.
BOOL TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window (of this process); its result.
LRESULT DispatchMessageA(const MSG* msg);
void PostQuitMessage(int exit_code);

inline constexpr DWORD QS_ALLINPUT = 0x04FF;
inline constexpr DWORD QS_POSTMESSAGE = 0x0008;
// WAIT_OBJECT_0 + i when handle i is signalled (the lowest such i),
// WAIT_OBJECT_0 + count when a message is waiting in the calling thread's
// queue (wake_mask 0: the queue is not watched), WAIT_TIMEOUT, WAIT_FAILED.
// A handle is a descriptor, signalled when readable or hung up (a pidfd when
// its process ends). At most 63 handles; wait_all must be FALSE.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                DWORD milliseconds, DWORD wake_mask);

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr int IDOK = 1;
// No screen here: writes "caption: text" and a line feed to descriptor 2,
// the process's real standard error, in one write (so that a redirected
// standard error handle never swallows a box meant for the user), and
// returns IDOK.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

}  // namespace win32
