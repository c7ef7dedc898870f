// Records of what a stand-in was called with: one line per event, appended
// to the file that an environment variable names, with every byte that is
// not printable ASCII (and the backslash) written as \xHH.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace standin {

inline std::string escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Appends `line` and a line feed to the file named by `variable`; nothing
// when the variable is not set. One write per line, so lines of several
// processes never interleave.
inline void record(const char* variable, const std::string& line) {
    const char* path = std::getenv(variable);
    if (path == nullptr || *path == '\0') return;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string bytes = line + "\n";
    ssize_t n;
    do {
        n = ::write(fd, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    ::close(fd);
}

// The 32-bit result that `variable` chooses, or `fallback` when it is unset.
inline int32_t chosen_result(const char* variable, int32_t fallback = 0) {
    const char* text = std::getenv(variable);
    return text != nullptr && *text != '\0' ? static_cast<int32_t>(std::strtol(text, nullptr, 10))
                                            : fallback;
}

}  // namespace standin
