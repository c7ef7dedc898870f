// The launcher's program WEXEC: its storage and program record.
#pragma once

#include <launcher/names.h>
#include <launcher/request_block.h>
#include <launcher/tail.h>

#include <rts/rts.h>
#include <rts/split_block.h>

#include <cstdint>

namespace launcher {

// The launcher's working area, set up once per process.
struct Storage {
    char command_line_field[11];
    uint32_t request_read_handle;
    uint32_t request_write_handle;
    void* request_data;
    uint8_t* request_copy;  // request_block::size bytes from CBL_ALLOC_MEM, kept for the run
    char name_buffer[name_size];
    char command_tail[tail_size];
    uint8_t split_block[rts::split_block::size];
    int32_t return_code;
    char korva_running;  // "y" while the tool runner runs KORVA
    int32_t status;
    uint32_t reply_write_handle;
    void* reply_data;
    char message_text[180];
    char message_title[25];

    static void set_initial_values(Storage& s);
};

// The program record of WEXEC.
rts::Program<Storage>& program();

}  // namespace launcher
