// The launcher's name handling: library list scan, program name, the "LBR"
// rule and the tool table.
#include <launcher/names.h>

#include <algorithm>

namespace launcher {

// Skips spaces, then takes a run of other characters. "AB  C" followed by spaces gives {0, 2} and
// {4, 1}.
std::vector<NamePlace> library_names(NameField list) {
    std::vector<NamePlace> names;
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && list[i] == ' ') ++i;
        const size_t start = i;
        while (i < list.size() && list[i] != ' ') ++i;
        // Trailing spaces bring the scan to the end with an empty run, which is not a name.
        if (i > start) names.push_back({start, i - start});
    }
    return names;
}

void take_program_name(NameBuffer buffer, NameField program_file) {
    std::replace_copy(program_file.begin(), program_file.end(), buffer.begin(), '\0', ' ');
    if (buffer[0] != ' ') return;
    // The search stops before the last position: a name there alone is left
    // where it is.
    const auto last = buffer.end() - 1;
    const auto first = std::find_if(buffer.begin() + 1, last, [](char c) { return c != ' '; });
    if (first == last) return;
    // The ranges overlap, which std::copy allows because it moves towards the front. With two
    // leading spaces, 258 characters move and the last 2 positions are blanked.
    const auto moved_end = std::copy(first, buffer.end(), buffer.begin());
    std::fill(moved_end, buffer.end(), ' ');
}

bool drop_lbr_extension(NameBuffer buffer, uint16_t extension_offset, uint16_t extension_length) {
    // An offset of at least 2 leaves a place for the dot before the extension, and the last test
    // keeps its third character inside the buffer.
    if (extension_length != 3 || extension_offset < 2 || extension_offset + 2u > buffer.size())
        return false;
    const size_t start = extension_offset - 1u;  // 0-based position of the extension
    if (std::string_view(buffer.data() + start, 3) != "LBR") return false;
    // Starts at the dot: for "PAYLIB.LBR" the offset is 8, start is 7, and positions 6 to 9 are
    // blanked.
    std::fill_n(buffer.begin() + (start - 1), 4, ' ');
    return true;
}

std::string_view matching_tool(NameField buffer, uint16_t base_offset, uint16_t base_length) {
    if (base_offset < 1 || base_offset - 1u + base_length > buffer.size()) return {};
    const std::string_view base(buffer.data() + (base_offset - 1u), base_length);
    for (std::string_view tool : tool_names) {
        // "TRAV2" with trailing spaces matches TRAV2, but "TRAV" does not, because the leftover
        // "2" is not a space. An empty base name matches no tool.
        const std::string_view shorter = base.size() < tool.size() ? base : tool;
        const std::string_view longer = base.size() < tool.size() ? tool : base;
        if (longer.substr(0, shorter.size()) == shorter &&
            longer.find_first_not_of(' ', shorter.size()) == std::string_view::npos)
            return tool;
    }
    return {};
}

}  // namespace launcher
