// Whole writes of message lines.
#include "write_all.h"

#include <cerrno>
#include <unistd.h>

namespace rts {

// Each pass drops the bytes already taken, so a short write of 10 out of 30 continues at byte 10.
void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace rts
