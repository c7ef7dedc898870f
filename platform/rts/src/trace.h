// The call trace written to the file QUENDAR_TRACE names.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rts {

// The trace file, opened on first use and kept open for the whole process;
// -1 without a trace.
int trace_descriptor();

// Whether this run writes a trace: a flag tested on every call.
inline bool tracing() {
    static const bool on = trace_descriptor() >= 0;
    return on;
}

// Appends "call\tNAME\tKIND\tRESULT"; `kind` is an entry of the trace's
// vocabulary, `result` empty when nothing ran. Does nothing without a trace.
void trace_call(std::string_view name, std::string_view kind, std::optional<int32_t> result);

// Appends "cmdline\tTEXT".
void trace_command_line(std::string_view text);

}  // namespace rts
