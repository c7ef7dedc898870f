// The fields of the output redirection and forwarding: pipe ends, saved
// standard handles, the line buffer and the texts of the forwarding step.
#pragma once

#include <routines/line_scan.h>

#include <win32/kernel.h>
#include <win32/user.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace routines {

// The line message: a moveable local block of the line's bytes and a NUL.
inline constexpr win32::UINT line_message = win32::WM_USER + 2;  // 0x402
inline constexpr win32::WPARAM line_message_wparam = 1;

// The one line buffer of the process, in zero-filled static storage that is
// touched only where it is used.
uint8_t* line_buffer_space();

struct RedirectFields {
    win32::HANDLE output_read;         // the child's standard output and error
    win32::HANDLE output_write;
    win32::HANDLE input_read;          // the child's standard input
    win32::HANDLE input_write;
    win32::HANDLE parent_input_write;  // non-inheritable copy of input_write
    win32::HANDLE saved_input;         // the launcher's standard handles before the set-up
    win32::HANDLE saved_output;
    win32::HANDLE saved_error;
    win32::HANDLE current_process;     // pseudo handle

    // line_buffer_size bytes: an unfinished line, then what was read. They
    // lie outside the storage, whose fill with spaces at its first use would
    // touch all 17 of their pages, a page fault each, in every launch: the
    // bytes are always read and written before the scan looks at them.
    uint8_t* line_buffer;
    LineState line_state;
    win32::DWORD bytes_read;                // count delivered by the last read

    win32::HLOCAL line_block;  // the local block of the line being sent
    void* line_address;        // its address while locked
    win32::HWND output_window; // from VelkGetOutputHandle; 0: no window
    win32::BOOL last_read_result;      // kept, never examined
    win32::LRESULT last_send_result;   // kept, never examined

    char entry_name[19];    // "VelkGetOutputHandle"
    char box_text[30];      // "Contact Technical Support." and a NUL
    char box_caption[25];   // "Redirection Failure" and a NUL

    static void set_initial_values(RedirectFields& f) {
        f.line_buffer = line_buffer_space();
        f.output_read = f.output_write = f.input_read = f.input_write = f.parent_input_write = 0;
        std::memcpy(f.entry_name, "VelkGetOutputHandle", sizeof f.entry_name);
        static_assert(sizeof "VelkGetOutputHandle" == sizeof f.entry_name + 1);
        static constexpr char text[] = "Contact Technical Support.";
        static constexpr char caption[] = "Redirection Failure";
        static_assert(sizeof text <= sizeof f.box_text && sizeof caption <= sizeof f.box_caption);
        std::memcpy(f.box_text, text, sizeof text);
        std::memcpy(f.box_caption, caption, sizeof caption);
    }
};

}  // namespace routines
