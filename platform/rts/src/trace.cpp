// The call trace: one tab-separated line per call by name, appended to the
// file that QUENDAR_TRACE names when the run starts using the trace.
#include "trace.h"

#include "names.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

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

void append(std::string line) {
    int fd = trace_descriptor();
    line += '\n';
    // A single write per line: with O_APPEND it is not interleaved with others.
    for (size_t done = 0; done < line.size();) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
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
