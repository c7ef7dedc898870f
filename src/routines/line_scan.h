// Splitting a child's output into lines: only CR LF ends a line; an
// unfinished line is carried to the front of the buffer for the next read.
#pragma once

#include <routines/redirect_fields.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace routines {

inline constexpr uint8_t carriage_return = 0x0D;
inline constexpr uint8_t line_feed = 0x0A;

// Takes the `delivered` bytes that a read has just placed at the 1-based
// `fill` position of `line` (line_buffer_size bytes) and calls
// send(const uint8_t* text, size_t length) once for every line ended by CR
// LF, without its CR LF. What remains is moved to the front through `move`;
// when it fills the whole buffer it is sent as one line (a last CR included).
// Returns the new fill position: 1 when the buffer is empty, else one past
// the carried bytes.
template <class Send>
uint32_t scan_lines(uint8_t* line, uint8_t* move, uint32_t fill, uint32_t delivered, Send&& send) {
    // 0-based from here: the valid bytes are [0, end), the line begins at begin.
    const size_t end = fill - 1 + static_cast<size_t>(delivered);
    size_t begin = 0;
    // The carried bytes hold no CR LF; only a CR at their end can still pair
    // with the first byte just read.
    size_t from = fill >= 2 ? fill - 2 : 0;
    while (from + 1 < end) {
        const void* cr = std::memchr(line + from, carriage_return, end - 1 - from);
        if (cr == nullptr) break;
        const size_t i = static_cast<const uint8_t*>(cr) - line;
        if (line[i + 1] == line_feed) {
            send(static_cast<const uint8_t*>(line + begin), i - begin);
            begin = i + 2;
            from = begin;
        } else {
            from = i + 1;  // a lone CR stays in the text
        }
    }
    const size_t rest = end - begin;
    if (begin > 0 && rest > 0) {
        std::memcpy(move, line + begin, rest);
        std::memcpy(line, move, rest);
    }
    if (rest == line_buffer_size) {
        send(static_cast<const uint8_t*>(line), rest);
        return 1;
    }
    return static_cast<uint32_t>(rest + 1);
}

// At end of data: sends what the buffer still holds as the last line,
// without a line end.
template <class Send>
void finish_lines(const uint8_t* line, uint32_t fill, Send&& send) {
    if (fill > 1) send(line, static_cast<size_t>(fill - 1));
}

}  // namespace routines
