// CBL_SPLIT_FILENAME: a file name taken apart into directory, base name and
// extension, reported as 1-based positions in the 24-byte split block.
#include <rts/rts.h>
#include <rts/split_block.h>

#include <string_view>

namespace rts {

int32_t CBL_SPLIT_FILENAME(uint8_t* block, const char* name) {
    using namespace split_block;
    if (block == nullptr || get16(block, length_field) != size) return 1;
    if (name == nullptr) return 1;
    // The name field is as wide as the block says; the name is its text
    // before a NUL, without trailing spaces. Letter case is never changed:
    // file names are case-sensitive here.
    std::string_view field(name, get16(block, name_size));
    std::string_view text = field.substr(0, field.find('\0'));
    size_t end = text.find_last_not_of(' ');
    text = end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);

    // Requests may come with names written for the other platform
    // (C:\TOOLS\KORVA.EXE): both slashes end a directory.
    size_t last_separator = text.find_last_of("/\\");
    size_t base = last_separator == std::string_view::npos ? 0 : last_separator + 1;
    size_t dot = text.rfind('.');
    // A dot inside the directory, or one that starts the base name, is no
    // extension.
    bool has_extension = dot != std::string_view::npos && dot > base;
    size_t base_end = has_extension ? dot : text.size();
    size_t extension = has_extension ? dot + 1 : text.size();

    put16(block, base_offset, static_cast<uint16_t>(base + 1));
    put16(block, base_length, static_cast<uint16_t>(base_end - base));
    put16(block, extension_offset, static_cast<uint16_t>(extension + 1));
    put16(block, extension_length, static_cast<uint16_t>(text.size() - extension));
    put16(block, name_length, static_cast<uint16_t>(text.size()));
    put16(block, directory_length, static_cast<uint16_t>(base));
    return 0;
}

}  // namespace rts
