// The launcher's name handling: the library list, the program file name and
// its "LBR" rule, and the choice between a compiler tool and a program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace launcher {

inline constexpr size_t name_size = 260;
using NameField = std::span<const char, name_size>;
using NameBuffer = std::span<char, name_size>;

// A name inside a field: 0-based start and length.
struct NamePlace {
    size_t start;
    size_t length;
    bool operator==(const NamePlace&) const = default;
};

// The names of a library list in order. Only the space separates names: NUL
// bytes and every other character belong to a name, and a name may end at
// the field's last byte.
std::vector<NamePlace> library_names(NameField list);

// Copies the program file field into the name buffer with each NUL turned
// into a space and leading spaces dropped (the text moves to the start, the
// end is filled with spaces). A buffer whose only non-space is its last byte
// is left as it is.
void take_program_name(NameBuffer buffer, NameField program_file);

// Blanks the dot and the extension when the extension is exactly "LBR"
// (1-based extension offset and length, as CBL_SPLIT_FILENAME gives them), so
// that the library's name is called without it. True when it did.
bool drop_lbr_extension(NameBuffer buffer, uint16_t extension_offset, uint16_t extension_length);

// The compiler tools, in the order they are compared.
inline constexpr std::string_view tool_names[] = {"KORVA", "BRESSLIN", "TRAVOLEN", "TRAV2"};

// The tool whose name the base name (1-based offset, length) equals, the
// shorter operand counted as padded with spaces; empty when it is none, or
// when the place lies outside the buffer.
std::string_view matching_tool(NameField buffer, uint16_t base_offset, uint16_t base_length);

// KORVA reports its own results offset by 128: above 127 the offset is taken
// off; other codes, negative ones included, stay as they are.
inline int32_t korva_return_code(int32_t rc) { return rc > 127 ? rc - 128 : rc; }

}  // namespace launcher
