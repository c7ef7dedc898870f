// Fuzz target: the launch request's fields and the program name rules (the
// library list, the program file name, its split, the "LBR" rule, the tool
// table), each checked against a plain model of its rule.
#include <launcher/names.h>
#include <launcher/request_block.h>
#include <launcher/tail.h>

#include <rts/rts.h>
#include <rts/split_block.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace rq = launcher::request_block;
namespace split = rts::split_block;

void require(bool condition) {
    if (!condition) std::abort();
}

std::string_view field_text(const uint8_t* block, rq::Field f) {
    return {rq::text(block, f), f.width};
}

// The library list: every run of bytes other than the space is one name.
std::vector<launcher::NamePlace> model_library_names(std::string_view list) {
    std::vector<launcher::NamePlace> names;
    for (size_t start = list.find_first_not_of(' '); start != std::string_view::npos;) {
        const size_t end = std::min(list.find(' ', start), list.size());
        names.push_back({start, end - start});
        start = list.find_first_not_of(' ', end);
    }
    return names;
}

// The program file field: NULs read as spaces, leading spaces dropped; a
// lone character in the last position stays where it is.
std::string model_program_name(std::string_view field) {
    std::string name(field);
    for (char& c : name)
        if (c == '\0') c = ' ';
    const size_t first = name.find_first_not_of(' ');
    if (first == 0 || first == std::string::npos || first == name.size() - 1) return name;
    std::string moved = name.substr(first);
    moved.resize(name.size(), ' ');
    return moved;
}

std::string_view trim_right(std::string_view s) {
    const size_t end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

// The name as CBL_SPLIT_FILENAME reads it, cut into base name and
// extension: the base starts after the last slash or backslash; a dot after
// its first character starts the extension.
struct SplitName {
    std::string_view text, base, extension;
    bool has_extension;
};

SplitName model_split(std::string_view buffer) {
    SplitName s{};
    s.text = trim_right(buffer.substr(0, buffer.find('\0')));
    const size_t separator = s.text.find_last_of("/\\");
    const size_t base = separator == std::string_view::npos ? 0 : separator + 1;
    const size_t dot = s.text.rfind('.');
    s.has_extension = dot != std::string_view::npos && dot > base;
    s.base = s.text.substr(base, (s.has_extension ? dot : s.text.size()) - base);
    s.extension = s.has_extension ? s.text.substr(dot + 1) : std::string_view{};
    return s;
}

// The program name steps in the launcher's order, checked step by step.
void check_program_name(const uint8_t* block, uint16_t wild_offset, uint16_t wild_length) {
    char buffer[launcher::name_size];
    launcher::take_program_name(launcher::NameBuffer(buffer, launcher::name_size),
                                launcher::NameField(rq::text(block, rq::program_file),
                                                    launcher::name_size));
    const std::string name = model_program_name(field_text(block, rq::program_file));
    require(std::string_view(buffer, sizeof buffer) == name);

    uint8_t split_block[split::size] = {};
    split::put16(split_block, split::length_field, split::size);
    split_block[split::flag_byte] = 1;
    split::put16(split_block, split::name_size, launcher::name_size);
    split::put16(split_block, split::name_size_again, launcher::name_size);
    require(rts::CBL_SPLIT_FILENAME(split_block, buffer) == 0);
    const uint16_t base_offset = split::get16(split_block, split::base_offset);
    const uint16_t base_length = split::get16(split_block, split::base_length);
    const uint16_t extension_offset = split::get16(split_block, split::extension_offset);
    const uint16_t extension_length = split::get16(split_block, split::extension_length);
    require(base_offset >= 1 && base_offset - 1u + base_length <= launcher::name_size);
    require(extension_offset >= 1 && extension_offset - 1u + extension_length <= launcher::name_size);

    const SplitName model = model_split(std::string_view(buffer, sizeof buffer));
    require(std::string_view(buffer + (base_offset - 1), base_length) == model.base);
    require(std::string_view(buffer + (extension_offset - 1), extension_length) == model.extension);

    // The tool is chosen on the base name, spaces after it not counting.
    std::string_view expected_tool;
    for (std::string_view tool : launcher::tool_names)
        if (trim_right(model.base) == tool) expected_tool = tool;
    const launcher::NameField field(buffer, launcher::name_size);
    require(launcher::matching_tool(field, base_offset, base_length) == expected_tool);

    // "LBR" exactly, after a dot that belongs to the base name: the dot and
    // the extension become spaces, nothing else changes.
    const bool lbr = model.has_extension && model.extension == "LBR";
    std::string after(name);
    if (lbr) after.replace(model.text.size() - 4, 4, 4, ' ');
    require(launcher::drop_lbr_extension(launcher::NameBuffer(buffer, launcher::name_size),
                                         extension_offset, extension_length) == lbr);
    require(std::string_view(buffer, sizeof buffer) == after);

    // Places that no split gives: never a read or write outside the buffer.
    (void)launcher::matching_tool(field, wild_offset, wild_length);
    (void)launcher::drop_lbr_extension(launcher::NameBuffer(buffer, launcher::name_size),
                                       wild_offset, wild_length);
}

void check_tail_length(const uint8_t* block) {
    const std::string_view tail = field_text(block, rq::command_tail);
    const size_t length = launcher::tail_text_length(
        launcher::TailField(rq::text(block, rq::command_tail), launcher::tail_size));
    require(length == std::min(tail.find('\0'), tail.size()));
}

void check_words(uint8_t* block, uint32_t window, int32_t return_code) {
    rq::put32(block, rq::notify_window, window);
    require(rq::get32(block, rq::notify_window) == window);
    // The reply's return code goes most significant byte first.
    uint8_t reply[launcher::reply_block::min_size] = {};
    launcher::reply_block::put_return_code(reply, return_code);
    require(launcher::reply_block::get_return_code(reply) == return_code);
    require(reply[launcher::reply_block::return_code_offset] ==
            static_cast<uint8_t>(static_cast<uint32_t>(return_code) >> 24));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const uint16_t wild_offset = input.ConsumeIntegral<uint16_t>();
    const uint16_t wild_length = input.ConsumeIntegral<uint16_t>();
    const uint32_t window = input.ConsumeIntegral<uint32_t>();
    const int32_t return_code = input.ConsumeIntegral<int32_t>();
    // The rest is the request block, filled up with the byte given first.
    const char fill = input.ConsumeIntegral<char>();
    std::vector<uint8_t> block(rq::size, static_cast<uint8_t>(fill));
    const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
    std::copy_n(bytes.begin(), std::min(bytes.size(), block.size()), block.begin());

    const std::string_view list = field_text(block.data(), rq::library_list);
    require(launcher::library_names(launcher::NameField(list.data(), launcher::name_size)) ==
            model_library_names(list));
    check_program_name(block.data(), wild_offset, wild_length);
    check_tail_length(block.data());
    check_words(block.data(), window, return_code);
    return 0;
}
