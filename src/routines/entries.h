// The named entries of the executable: the launcher, the tool runner, the
// routine library and the window enumeration. By-reference parameters are
// pointers to the caller's items; by-value parameters are 32-bit values,
// pointer-wide where the item is a pointer or an EnumWindows lParam.
#pragma once

#include <win32/user.h>

#include <cstdint>

extern "C" {

// Launcher and tool runner.
int32_t WEXEC();
int32_t WEXEC2(char* tool_name /*260*/, char* command_tail /*768*/);
int32_t SetStartupInfo(uint8_t* startup_item_1 /*12*/, uint8_t* startup_item_2 /*12*/,
                       char* text_1, char* text_2);

// Routine library frame.
int32_t W32RTNS();
int32_t W32RTNS_cancel();

// Threads and environment.
int32_t STARTTHREAD(const char* thread_argument /*8 digits*/);
char* VKGETENV();

// Child processes. `environment` is the address of a pointer item;
// `exit_code` receives 4 bytes, most significant first.
int32_t AGETLASTRETURNCODEFROMWAITCH(uint32_t* saved_exit_code);
int32_t WAITEXE(const char* first_text, const char* program, const char* arguments,
                const char* fourth_text, void** environment, uint8_t* exit_code);
int32_t VKSTARTEXE(const char* first_text, const char* program, const char* arguments,
                   const char* fourth_text, void** environment, uint32_t* process_id);
int32_t SINGLEXE(const char* first_text, const char* program, const char* arguments,
                 const char* fourth_text, void** environment, uint32_t* process_id);
int32_t SPAWNEXE(const char* first_text, const char* program, const char* arguments,
                 const char* fourth_text, void** environment);
int32_t STOPSESSIONS();
int32_t VKEXESTATUS();

// Window and process routines.
int32_t SWITCHPROGRAM(const uint32_t* process_id);
int32_t GETPROCESSID(const uint32_t* process_id);
int32_t GETWINDOWHANDLE(const uint32_t* process_id, const char* title_text /*40*/,
                        uint32_t* window);
int32_t SENDMSG(uint32_t window, uint32_t message_parameter, uint32_t third_value);

// Shared memory channel.
int32_t ALLOCSHAREDMEM(uint32_t* read_handle, uint32_t* write_handle, void** data,
                       int32_t data_size);
int32_t READSHAREDMEM(uint32_t read_handle, uint32_t* write_handle, void** data);
int32_t REGAINSHAREDMEM(uint32_t read_handle, uint32_t* write_handle, void** data);
int32_t WRITESHAREDMEM(uint32_t write_handle, void* data);
int32_t FINISHSHAREDMEM(uint32_t read_handle, uint32_t write_handle, void* data);
int32_t FREESHAREDMEM(uint32_t read_handle);
int32_t RELINQUISHSHAREDMEM(uint32_t read_handle);
int32_t WAITSHAREDMEM(uint32_t read_handle);
int32_t CLEARSHAREDMEM(uint32_t read_handle);

// Window enumeration.
int32_t W32ENUM(const uint32_t* target_process_id, const char* title_text /*40*/,
                const int32_t* compare_length);
win32::BOOL VelkEnumProc(win32::HWND window, win32::LPARAM found_window);
win32::BOOL VelkEnumProc2(win32::HWND window, win32::LPARAM found_window);

}  // extern "C"
