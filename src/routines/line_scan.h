// Splitting a child's output into line messages: LF ends a line and a CR
// just before it goes with it; a line longer than a message goes out in
// pieces; an unfinished line waits at the front of the buffer for the next
// read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace routines {

inline constexpr uint8_t carriage_return = 0x0D;
inline constexpr uint8_t line_feed = 0x0A;

// The longest text of one line message.
inline constexpr size_t line_piece_size = 4096;
// What one read asks for. Against 16 KiB reads it forwarded 80-byte lines
// at about 1.2 times the rate (1.45-1.65 against 1.24-1.36 GB/s over three
// runs), 8-byte ones at 57-60 against 37-57 million lines a second; from the
// output pipe of four reads' worth (redirect.cpp), reads of 128 or 256 KiB
// were no faster (80-byte lines 85-125 ms against 111-119 ms, 8-byte ones
// 265-353 against 265-318 ms, the same run). The messages do not depend on
// it.
inline constexpr size_t read_ahead_size = 65536;
// Room for an unfinished line of up to a whole piece and one read after it.
inline constexpr size_t line_buffer_size = line_piece_size + read_ahead_size;

// What the scan keeps from one read to the next.
struct LineState {
    uint32_t carried;  // bytes of the unfinished line at the front of the buffer
    // The unfinished line has already gone out in whole pieces, so a line
    // end right after the last piece ends it without a message of its own.
    bool cut;
};

// Calls found(i), in order, for every i in [from, last) where line[i] is LF.
template <class Found>
void for_each_line_feed(const uint8_t* line, size_t from, size_t last, Found&& found) {
    size_t i = from;
#if defined(__SSE2__)
    // Most lines of a build log are short: a call of memchr for each would
    // cost more than the line's own message. Sixteen positions at a time
    // are tested at once.
    const __m128i lf = _mm_set1_epi8(static_cast<char>(line_feed));
    for (; i + 16 <= last; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
        auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, lf)));
        for (; ends != 0; ends &= ends - 1) found(i + static_cast<size_t>(__builtin_ctz(ends)));
    }
#endif
    for (; i < last; ++i) {
        if (line[i] == line_feed) found(i);
    }
}

// Sends `length` bytes of one line as messages of at most line_piece_size.
template <class Send>
void send_pieces(const uint8_t* text, size_t length, Send& send) {
    for (; length > line_piece_size; text += line_piece_size, length -= line_piece_size)
        send(text, line_piece_size);
    send(text, length);
}

// Takes the `delivered` bytes that a read has just placed in `line` (of
// line_buffer_size bytes) after the state's carried bytes, and calls
// send(const uint8_t* text, size_t length) for every line they end, without
// its line end, and for every whole piece of a line still under way. A piece
// whose last byte is CR waits for the next byte, which may be the LF that
// takes the CR with it. What remains is moved to the front for the next
// read, which may then ask for line_buffer_size - state.carried bytes.
template <class Send>
void scan_lines(uint8_t* line, LineState& state, size_t delivered, Send&& send) {
    const size_t end = state.carried + delivered;
    size_t begin = 0;
    // The carried bytes hold no LF.
    for_each_line_feed(line, state.carried, end, [&](size_t i) {
        const size_t length = i - begin - (i > begin && line[i - 1] == carriage_return ? 1 : 0);
        if (length > 0 || !state.cut) send_pieces(line + begin, length, send);
        state.cut = false;
        begin = i + 1;
    });
    while (end - begin > line_piece_size ||
           (end - begin == line_piece_size && line[end - 1] != carriage_return)) {
        send(static_cast<const uint8_t*>(line + begin), line_piece_size);
        state.cut = true;
        begin += line_piece_size;
    }
    state.carried = static_cast<uint32_t>(end - begin);
    if (begin > 0 && state.carried > 0) std::memmove(line, line + begin, state.carried);
}

// At end of data: sends what the buffer still holds as the last line,
// without a line end.
template <class Send>
void finish_lines(const uint8_t* line, const LineState& state, Send&& send) {
    if (state.carried > 0) send(line, static_cast<size_t>(state.carried));
}

}  // namespace routines
