// The command line: the text after the program name, and the text that
// programs set for the programs they call later.
#include "cobol.h"
#include "command_line_state.h"
#include "trace.h"

#include <rts/rts.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace rts {

namespace {

// Every text is kept for the life of the process: command_line() hands out
// views, and another thread may set a new text while one is being read.
struct CommandLine {
    std::mutex mutex;
    std::deque<std::string> texts;
};

CommandLine& state() {
    static auto* s = new CommandLine;
    return *s;
}

// The whole of /proc/self/cmdline; empty when it cannot be read. Read with
// plain reads: a file stream would link the library's whole locale and
// stream machinery into every executable, whose relocations and initialisers
// each process start would pay for.
std::string process_cmdline() {
    std::string all;
    const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return all;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        all.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return all;
}

// argv[1..] joined by single spaces, for a run that was not started by start().
std::string arguments_of_process() {
    std::string all = process_cmdline();
    size_t first_end = all.find('\0');
    if (first_end == std::string::npos) return {};
    std::string text = all.substr(first_end + 1);
    if (!text.empty() && text.back() == '\0') text.pop_back();
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

std::string_view current(CommandLine& s) {
    if (s.texts.empty()) s.texts.push_back(arguments_of_process());
    return s.texts.back();
}

// Makes `text` what command_line() and COBOL programs read from now on.
void make_current(std::string_view text) {
    CommandLine& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.texts.emplace_back(text);
    }
    cobol_set_command_line(text);
}

}  // namespace

void adopt_process_command_line(std::string_view text) { make_current(text); }

std::string_view command_line() {
    CommandLine& s = state();
    std::lock_guard lock(s.mutex);
    return current(s);
}

void read_command_line(char* field, size_t width) {
    if (field == nullptr) return;
    std::string_view text = command_line();
    size_t n = std::min(width, text.size());
    std::memcpy(field, text.data(), n);
    std::memset(field + n, ' ', width - n);
}

void set_command_line(const char* text, size_t length) {
    std::string_view view = text != nullptr ? std::string_view(text, length) : std::string_view{};
    make_current(view);
    trace_command_line(view);
}

}  // namespace rts
