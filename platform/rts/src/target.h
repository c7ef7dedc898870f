// What a name resolves to: the run-time's record of one callable target.
#pragma once

#include <rts/program.h>

#include <cstdint>

namespace rts {

enum class TargetKind : uint8_t { entry, program, library, module };

// Words of the trace for each kind ("missing" is the trace's word for none).
const char* kind_word(TargetKind kind);

struct Target {
    TargetKind kind = TargetKind::entry;
    void* address = nullptr;             // null for a library or module that was only loaded
    ProgramRecord* program = nullptr;    // the registered entry's program, if any
    bool checked = false;                // calls are checked against a descriptor
    uint8_t count = 0;                   // the descriptor's number of parameters
    uint64_t by_value_mask = 0;          // bit i: parameter i is passed by value
    bool cobol = false;                  // lives in an object that needs libcob
    const char* path = nullptr;          // the file it was loaded from, if any
};

}  // namespace rts
