// Building the launch request's data area from what qlaunch is asked to run.
#include <quendar_ide/request.h>

#include <launcher/request_block.h>

#include <cstring>
#include <unistd.h>

namespace quendar_ide {
namespace {

namespace rb = launcher::request_block;

// Puts `text` into the field and fills the rest with `pad`.
bool put_text(std::vector<uint8_t>& block, rb::Field f, std::string_view text, uint8_t pad) {
    if (text.size() > f.width) return false;
    std::memset(block.data() + f.offset, pad, f.width);
    std::memcpy(block.data() + f.offset, text.data(), text.size());
    return true;
}

template <class Strings>
std::string joined(const Strings& words) {
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

std::string too_long(const char* field, size_t length, size_t width) {
    return std::string(field) + " of " + std::to_string(length) +
           " bytes does not fit its field of " + std::to_string(width);
}

// The start-up items the reference IDE module is given: who asks for the link
// (this process) and a version, so that item 1 is never all zero.
void put_startup_items(std::vector<uint8_t>& block) {
    const size_t item_1 = rb::startup_item_1.offset, item_2 = rb::startup_item_2.offset;
    rb::put32(block.data(), {item_1, 4}, static_cast<uint32_t>(::getpid()));
    rb::put32(block.data(), {item_1 + 4, 4}, 1);
    rb::put32(block.data(), {item_2, 4}, 1);
}

}  // namespace

Result<std::vector<uint8_t>> build_request(const RequestFields& fields) {
    using R = Result<std::vector<uint8_t>>;
    std::vector<uint8_t> block(rb::size, 0);
    std::string libraries = joined(fields.libraries);
    std::string tail = joined(fields.words);
    if (!put_text(block, rb::program_file, fields.program, ' ')) {
        return R::failure(too_long("program file name", fields.program.size(), rb::program_file.width));
    }
    if (!put_text(block, rb::library_list, libraries, ' ')) {
        return R::failure(too_long("library list", libraries.size(), rb::library_list.width));
    }
    if (!put_text(block, rb::hook_program, fields.hook, ' ')) {
        return R::failure(too_long("hook program name", fields.hook.size(), rb::hook_program.width));
    }
    // A tail that fills the field has no room for its NUL and needs none.
    if (!put_text(block, rb::command_tail, tail, 0)) {
        return R::failure(too_long("command tail", tail.size(), rb::command_tail.width));
    }
    if (fields.link) {
        put_text(block, rb::text_1, link_text_1, 0);
        put_text(block, rb::text_2, link_text_2, 0);
        put_startup_items(block);
    }
    return block;
}

bool set_report_fields(std::span<uint8_t> data, uint32_t notify_window, uint32_t reply_channel) {
    if (data.size() < rb::reply_channel.end()) return false;
    rb::put32(data.data(), rb::notify_window, notify_window);
    rb::put32(data.data(), rb::reply_channel, reply_channel);
    return true;
}

}  // namespace quendar_ide
