// The call trace: one tab-separated line per call by name, appended to the
// file that QUENDAR_TRACE names when the run starts using the trace.
#include "trace.h"

#include "names.h"
#include "write_all.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>

namespace rts {

// O_APPEND keeps the lines of several processes whole.
int trace_descriptor() {
    static const int fd = [] {
        const char* path = std::getenv("QUENDAR_TRACE");
        if (path == nullptr || *path == '\0') return -1;
        return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }();
    return fd;
}

namespace {

// The whole line in one write: with O_APPEND it is not interleaved with others.
void append(std::string line) {
    line += '\n';
    write_all(trace_descriptor(), line);
}

}  // namespace

void trace_call(std::string_view name, std::string_view kind, std::optional<int32_t> result) {
    if (trace_descriptor() < 0) return;
    std::string line = "call\t" + printable_name(name) + "\t";
    line += kind;
    line += "\t";
    line += result ? std::to_string(*result) : "-";
    append(std::move(line));
}

void trace_command_line(std::string_view text) {
    if (trace_descriptor() < 0) return;
    append("cmdline\t" + escaped(text));
}

}  // namespace rts
