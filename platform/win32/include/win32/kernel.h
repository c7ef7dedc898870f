// The kernel side of the Win32 subset on POSIX: handles, pipes and files,
// standard handles, memory blocks, the environment block, threads and child
// processes, with Win32 names, structures and results (BOOL plus
// GetLastError).
//
// A HANDLE is a 32-bit value equal to the file descriptor behind it, so a
// child that inherits a handle knows it by the same number. Every descriptor
// is created close-on-exec; "inheritable" is a bit in this layer's own handle
// table, acted on only by CreateProcessA. Every waitable object is a
// descriptor: pipe ends, processes (pidfd) and threads (an eventfd signalled
// when the thread ends).
#pragma once

#include <cstddef>
#include <cstdint>

namespace win32 {

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using HANDLE = uint32_t;
using HGLOBAL = void*;  // a fixed block's address
using HLOCAL = void*;   // a moveable block's handle is not its address
using SIZE_T = size_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr HANDLE INVALID_HANDLE_VALUE = 0xFFFFFFFFu;

// Error numbers of GetLastError.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_BAD_FORMAT = 11;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BROKEN_PIPE = 109;
inline constexpr DWORD ERROR_NOT_LOCKED = 158;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD ERROR_NO_DATA = 232;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_TIMEOUT = 1460;
inline constexpr DWORD WAIT_TIMEOUT_ERROR = 258;

DWORD GetLastError();
void SetLastError(DWORD error);

// The text of an error number, for messages: the system's text of the POSIX
// error that it stands for (of the first, where several give one number),
// else a short description of its own ("error N" for a number it does not
// know, valid until the thread's next call). Never null.
const char* error_text(DWORD error);

// ---------------------------------------------------------------------------
// Handles.

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};

// FALSE with ERROR_INVALID_HANDLE for a closed or never-opened handle, a
// pseudo handle, and 0 (no created object has it).
BOOL CloseHandle(HANDLE handle);

// The pseudo handle of the calling process (not a descriptor; not closed).
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();

inline constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x1;
inline constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;

// Within the calling process only: both process handles must be
// GetCurrentProcess().
BOOL DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process,
                     HANDLE* target, DWORD desired_access, BOOL inherit, DWORD options);

// ---------------------------------------------------------------------------
// Pipes and files.

// size 0 gives the system's default buffer.
BOOL CreatePipe(HANDLE* read_end, HANDLE* write_end, const SECURITY_ATTRIBUTES* attributes,
                DWORD size);

// A read on a pipe whose writers have all closed: FALSE, ERROR_BROKEN_PIPE,
// 0 bytes. `overlapped` must be null and `read` must not be
// (ERROR_INVALID_PARAMETER).
BOOL ReadFile(HANDLE file, void* buffer, DWORD to_read, DWORD* read, void* overlapped);
// Writes all the bytes (looping over partial writes). A pipe without a reader:
// FALSE with ERROR_NO_DATA. `overlapped` must be null and `written` must not
// be (ERROR_INVALID_PARAMETER).
BOOL WriteFile(HANDLE file, const void* buffer, DWORD to_write, DWORD* written, void* overlapped);

// Only what a pipe holds, never its bytes: `buffer` must be null and
// `buffer_size` 0 (ERROR_INVALID_PARAMETER). FALSE with ERROR_INVALID_HANDLE
// for a handle that is no pipe (a socket included), ERROR_ACCESS_DENIED for a
// pipe's write end.
BOOL PeekNamedPipe(HANDLE pipe, void* buffer, DWORD buffer_size, DWORD* bytes_read,
                   DWORD* total_available, DWORD* bytes_left_this_message);

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
// Volume serial number and file index together name the file, or the pipe,
// behind a handle: both ends of one pipe give the same. The times are left 0.
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);

inline constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
inline constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
inline constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

// A process-wide table that starts as descriptors 0, 1 and 2; setting an entry
// never moves a descriptor.
HANDLE GetStdHandle(DWORD which);
BOOL SetStdHandle(DWORD which, HANDLE handle);

// ---------------------------------------------------------------------------
// Memory.

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_SHARE = 0x2000;
inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_MOVEABLE = 0x0002;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;

// Fixed blocks: the result is the block's address; null on failure.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Null when released; the block itself when not.
HGLOBAL GlobalFree(HGLOBAL block);
// The size the block was allocated with; 0 with ERROR_INVALID_HANDLE for a
// value that is no fixed block.
SIZE_T GlobalSize(HGLOBAL block);

// LMEM_FIXED gives the address, LMEM_MOVEABLE a handle to lock. Any thread
// may lock, unlock or free a block that another thread allocated.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
void* LocalLock(HLOCAL block);
BOOL LocalUnlock(HLOCAL block);
// Null when released; the block itself when not.
HLOCAL LocalFree(HLOCAL block);

// ---------------------------------------------------------------------------
// Environment.

// A fresh block on every call: "a=b\0c=d\0\0".
char* GetEnvironmentStrings();
BOOL FreeEnvironmentStringsA(char* block);

// ---------------------------------------------------------------------------
// Threads.

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

// `flags` must be 0 (the thread runs at once). The handle is signalled when
// the thread ends.
HANDLE CreateThread(const SECURITY_ATTRIBUTES* attributes, SIZE_T stack_size,
                    LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* thread_id);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code);

// ---------------------------------------------------------------------------
// Processes and waiting.

inline constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
inline constexpr DWORD STARTF_USESTDHANDLES = 0x00000100;
inline constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
inline constexpr WORD SW_HIDE = 0;
inline constexpr WORD SW_SHOWDEFAULT = 10;

struct STARTUPINFOA {
    DWORD cb;  // sizeof(STARTUPINFOA)
    char* lpReserved;
    char* lpDesktop;
    char* lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
static_assert(sizeof(PROCESS_INFORMATION) == 16);

// The command line is split into argv by the Microsoft C run-time rules; the
// first word is searched on the PATH of the environment the child gets.
// `environment` null: the caller's environment; else a block
// "a=b\0c=d\0\0" of exactly the child's variables. A program that cannot be
// started gives FALSE with the Win32 error and leaves nothing behind.
// Of the creation flags only CREATE_NEW_PROCESS_GROUP acts: the child leads
// a process group of its own (its id is the child's).
BOOL CreateProcessA(const char* application_name, char* command_line,
                    const SECURITY_ATTRIBUTES* process_attributes,
                    const SECURITY_ATTRIBUTES* thread_attributes, BOOL inherit_handles,
                    DWORD creation_flags, void* environment, const char* current_directory,
                    STARTUPINFOA* startup_info, PROCESS_INFORMATION* process_information);

inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr DWORD STILL_ACTIVE = 259;

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// STILL_ACTIVE while running; the exit status; 128 + N after signal N.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exit_code);

void Sleep(DWORD milliseconds);

}  // namespace win32
