// The launch record of the child-process entries: one per process, kept from
// one launch to the next and overwritten by each launch.
#pragma once

#include <win32/kernel.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace routines {

// One-byte switches hold these letters.
inline constexpr char flag_yes = 'y';
inline constexpr char flag_no = 'n';

// Program, separator, arguments and terminator together.
inline constexpr size_t command_line_size = 1024;

struct LaunchFields {
    win32::PROCESS_INFORMATION process_information;  // zeroed before each creation
    // Zeroed before each creation, then its size field set. The size is the
    // record's own: on this 64-bit platform it is larger than 68 bytes, and
    // the kernel layer checks it against its own record.
    win32::STARTUPINFOA startup_information;
    char command_line[command_line_size];  // program, space, arguments, NUL
    void* environment;                     // also the last result of VKGETENV
    char wait_flag;                        // flag_yes: the entry gives the exit code back
    char redirect_flag;                    // flag_yes: this call set up the redirection
    win32::DWORD saved_exit_code;          // of the last child that was waited for
    uint32_t program_length;               // while the command line is built
    uint32_t arguments_length;

    static void set_initial_values(LaunchFields& f) {
        // Before any child was waited for, the saved exit code reports 0.
        f.saved_exit_code = 0;
        f.environment = nullptr;
        std::memset(&f.process_information, 0, sizeof f.process_information);
    }
};
static_assert(sizeof(win32::PROCESS_INFORMATION) == 16);

}  // namespace routines
