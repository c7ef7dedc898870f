// The fields that the tool runner hands to DIRECT, and the counters with
// which it cuts the command tail into pieces of directive text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toolrun {

inline constexpr size_t tool_name_width = 260;
inline constexpr size_t tail_width = 768;
inline constexpr size_t buffer_width = 265;

// A piece is cut once this many characters have been copied into it; its
// ending DEL then replaces one of them, so a piece carries at most 254.
inline constexpr size_t piece_room = 255;
// The skip of spaces before the first piece never goes beyond this position.
inline constexpr size_t skip_limit = 255;

inline constexpr char del = 0x7F;

namespace function_code {
inline constexpr uint8_t open = 1;
inline constexpr uint8_t first_word = 6;
inline constexpr uint8_t directive_text = 14;
inline constexpr uint8_t close = 2;
}  // namespace function_code

// What DIRECT receives (the code and the buffer) and the positions of the
// piece cutting. Positions are 1-based. The buffer is never cleared between
// calls: the opening call sees what the previous run left in it.
struct DirectiveState {
    uint8_t function_code;
    char buffer[buffer_width];
    uint16_t tail_position;
    uint16_t buffer_position;
    uint32_t remembered_buffer_position;  // of the last character copied that was not DEL
    uint32_t remembered_tail_position;
};

}  // namespace toolrun
