// Splitting a child's output into lines: only CR LF ends a line; an
// unfinished line is carried to the front of the buffer for the next read.
#pragma once

#include <routines/redirect_fields.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace routines {

inline constexpr uint8_t carriage_return = 0x0D;
inline constexpr uint8_t line_feed = 0x0A;

// Calls found(i), in order, for every i in [from, last) where line[i] is CR
// and line[i + 1] is LF; line[last] must be readable. Two such positions are
// never neighbours (an LF is no CR), so they are exactly the line ends a
// scan from the front finds.
template <class Found>
void for_each_line_end(const uint8_t* line, size_t from, size_t last, Found&& found) {
    size_t i = from;
#if defined(__SSE2__)
    // Most lines of a build log are short: a call of memchr for each would
    // cost more than the line's own message. Sixteen positions at a time
    // are tested against CR, and the byte after each against LF, at once.
    const __m128i cr = _mm_set1_epi8(static_cast<char>(carriage_return));
    const __m128i lf = _mm_set1_epi8(static_cast<char>(line_feed));
    for (; i + 16 <= last; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i + 1));
        auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, cr)) &
                                          _mm_movemask_epi8(_mm_cmpeq_epi8(next, lf)));
        for (; ends != 0; ends &= ends - 1) found(i + static_cast<size_t>(__builtin_ctz(ends)));
    }
#endif
    for (; i < last; ++i) {
        if (line[i] == carriage_return && line[i + 1] == line_feed) found(i);
    }
}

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
    const size_t from = fill >= 2 ? fill - 2 : 0;
    if (end >= 1) {
        for_each_line_end(line, from, end - 1, [&](size_t i) {
            send(static_cast<const uint8_t*>(line + begin), i - begin);
            begin = i + 2;
        });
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
