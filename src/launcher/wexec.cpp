// WEXEC, the launcher's main program: one launch request in, one run, the
// return code back to the IDE.
#include <launcher/program.h>

#include <routines/channel_block.h>
#include <routines/entries.h>
#include <toolrun/ide_link.h>
#include <win32/kernel.h>
#include <win32/user.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {
namespace {

namespace rq = request_block;
namespace split = rts::split_block;

constexpr std::string_view standalone_text =
    "This executable forms part of Quendar and should not be run from the command line.\n"
    "Contact Technical Support if you received this message whilst using Quendarix.";
constexpr std::string_view standalone_title = "Quendar";
constexpr std::string_view first_library = "utils.lbr ";

// Call sites of the entries the launcher calls by name.
rts::CallSite read_shared_mem("READSHAREDMEM");
rts::CallSite finish_shared_mem("FINISHSHAREDMEM");
rts::CallSite write_shared_mem("WRITESHAREDMEM");
rts::CallSite clear_shared_mem("CLEARSHAREDMEM");
rts::CallSite send_msg("SENDMSG");
rts::CallSite set_startup_info("SetStartupInfo");
rts::CallSite wexec2("WEXEC2");

int32_t value(uint32_t handle) { return static_cast<int32_t>(handle); }

// One line on standard error for what the launcher refuses; the IDE shows
// the launcher's output, so the user sees why a launch did nothing.
void complain(const std::string& text) {
    const std::string line = "wexec: " + text + "\n";
    win32::DWORD written = 0;
    win32::WriteFile(win32::GetStdHandle(win32::STD_ERROR_HANDLE), line.data(),
                     static_cast<win32::DWORD>(line.size()), &written, nullptr);
}

// Why no block could be taken off a channel, from the last error that
// READSHAREDMEM left.
std::string channel_refusal(std::string_view block, uint32_t handle) {
    namespace cb = routines::channel_block;
    const std::string named = std::string(block) + " on channel " + std::to_string(handle);
    const win32::DWORD error = win32::GetLastError();
    if (error == win32::ERROR_INVALID_DATA)
        return named + " is damaged: its header claims fewer than " +
               std::to_string(cb::header_size) + " or more than " +
               std::to_string(cb::max_total_length) + " bytes";
    if (error == win32::ERROR_HANDLE_EOF)
        return named + " is cut short: the channel holds less than its header claims";
    if (error == win32::ERROR_BROKEN_PIPE)
        return named + " never came: the channel was closed before a block was posted";
    return "cannot read " + named + ": " + win32::error_text(error);
}

std::string not_reported(int32_t return_code) {
    return "; return code " + std::to_string(return_code) + " not reported";
}

std::string_view field_name(const char* field, size_t width) {
    const std::string_view f(field, width);
    return f.substr(0, f.find(' '));
}

// A name from the request in quotes, its control bytes written as \xHH so
// that the complaint stays one line whatever the request held.
std::string quoted(std::string_view name) {
    std::string text = "\"";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            constexpr char digits[] = "0123456789abcdef";
            text += {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
        } else {
            text += c;
        }
    }
    return text + "\"";
}

// The stand-alone message; its result (IDOK) is the return code.
int32_t standalone(Storage& w) {
    return win32::MessageBoxA(0, w.message_text, w.message_title, win32::MB_OK);
}

// The request channel's read handle: the first ten characters of the command
// line as decimal digits. Spaces after the digits are allowed, so a handle
// written without leading zeros works too; anything else is no handle.
std::optional<uint32_t> request_handle(const Storage& w) {
    std::string_view digits(w.command_line_field, 10);
    digits = digits.substr(0, digits.find_last_not_of(' ') + 1);
    return rts::digits_to_number(digits);
}

uint32_t data_size(void* data) {
    return routines::channel_block::total_length(routines::channel_block::header_of(data)) -
           static_cast<uint32_t>(routines::channel_block::header_size);
}

// The command line, the request, its copy and the release of
// the request channel. False when the run ends here with w.return_code.
bool take_request(Storage& w) {
    rts::read_command_line(w.command_line_field, sizeof w.command_line_field);
    const std::string_view field(w.command_line_field, sizeof w.command_line_field);
    const auto handle = request_handle(w);
    if (field.find_first_not_of(' ') == std::string_view::npos || !handle) {
        // Whatever is not a channel handle was typed by a person.
        w.return_code = standalone(w);
        return false;
    }
    // 0 names no channel, here as in the request's reply field; reading it
    // would read standard input.
    if (*handle == 0) {
        complain("no request channel: the handle on the command line is 0");
        w.return_code = 1;
        return false;
    }
    w.request_read_handle = *handle;
    w.request_data = nullptr;
    win32::SetLastError(win32::ERROR_SUCCESS);
    w.return_code = rts::call(read_shared_mem,
                              {rts::by_value(value(w.request_read_handle)),
                               rts::integer_by_reference(&w.request_write_handle),
                               rts::pointer_by_reference(&w.request_data)})
                        .value;
    if (w.return_code != 0 || w.request_data == nullptr) {
        // A null block is no request, whatever the result said.
        if (w.return_code == 0) w.return_code = 1;
        complain(channel_refusal("the launch request", w.request_read_handle));
        return false;
    }
    // A data area shorter than the request block is refused rather than
    // filled up: every field counts, and zeros in place of the missing ones
    // would still run something the IDE did not ask for. The copy is made
    // only when the whole block is there, so nothing is read past the data
    // area and no memory is taken for a request that is refused.
    const uint32_t size = data_size(w.request_data);
    const bool complete = size >= rq::size;
    void* copy = nullptr;
    if (complete) {
        w.return_code = rts::CBL_ALLOC_MEM(&copy, rq::size, 0);
        // Nothing is copied into memory the run-time did not give.
        if (w.return_code == 0 && copy != nullptr) {
            w.request_copy = static_cast<uint8_t*>(copy);
            std::memcpy(w.request_copy, w.request_data, rq::size);
        }
    }
    const int32_t released = rts::call(finish_shared_mem,
                                       {rts::by_value(value(w.request_read_handle)),
                                        rts::by_value(value(w.request_write_handle)),
                                        rts::pointer_by_value(w.request_data)})
                                 .value;
    w.request_data = nullptr;
    if (w.request_copy != nullptr) {
        w.return_code = released;
        return true;
    }
    // Nothing is loaded or run for a request the launcher could not copy.
    if (!complete) {
        complain("the launch request holds " + std::to_string(size) + " bytes, fewer than " +
                 std::to_string(rq::size));
        w.return_code = 1;
    } else {
        complain("no memory for the copy of the launch request");
        if (w.return_code == 0) w.return_code = 1;
    }
    return false;
}

// Why a call made with the not-found option ran nothing.
std::string skipped(const rts::CallResult& r) {
    return std::string(r.unusable ? " cannot be used" : " not found") +
           ": the launch goes on without it";
}

// First utils.lbr, then each library of the list. A listed library
// that is not found returned nothing, so the return code stays as the call
// before it left it; the program's result overwrites it in any case. A file
// that is not a library counts as not found: the launch goes on without it.
void load_libraries(Storage& w) {
    std::memcpy(w.name_buffer, first_library.data(), first_library.size());
    w.return_code = rts::call_field(w.name_buffer, name_size).value;
    std::memcpy(w.name_buffer, rq::text(w.request_copy, rq::library_list), name_size);
    for (const NamePlace& name : library_names(NameField(w.name_buffer, name_size))) {
        const rts::CallResult r = rts::call_field(w.name_buffer + name.start, name.length, {},
                                                  rts::OnMissing::ignore);
        if (r.ran) {
            w.return_code = r.value;
        } else {
            complain("library " + quoted({w.name_buffer + name.start, name.length}) +
                     skipped(r));
        }
    }
}

// The program name, its parts and the "LBR" rule. The split never
// folds letter case (file names are case-sensitive here), so "lbr" is not
// dropped and a lower-case tool name runs as a program of that name.
void prepare_name(Storage& w) {
    take_program_name(NameBuffer(w.name_buffer, name_size),
                      NameField(rq::text(w.request_copy, rq::program_file), name_size));
    w.split_block[split::flag_byte] = 1;
    w.return_code = rts::CBL_SPLIT_FILENAME(w.split_block, w.name_buffer);
    drop_lbr_extension(NameBuffer(w.name_buffer, name_size),
                       split::get16(w.split_block, split::extension_offset),
                       split::get16(w.split_block, split::extension_length));
}

static_assert(rq::startup_item_1.width == toolrun::startup_item_width);

// The IDE link and the command tail. When the link fails, the
// request's tail goes on unchanged, as it does when no link was asked for:
// the program then gets the arguments it was launched with.
void prepare_tail(Storage& w) {
    const TailField request_tail(rq::text(w.request_copy, rq::command_tail), tail_size);
    if (toolrun::link_requested(w.request_copy + rq::startup_item_1.offset,
                                rq::text(w.request_copy, rq::text_1),
                                rq::text(w.request_copy, rq::text_2))) {
        w.status = rts::call(set_startup_info,
                             {rts::text_by_reference(w.request_copy + rq::startup_item_1.offset,
                                                     rq::startup_item_1.width),
                              rts::text_by_reference(w.request_copy + rq::startup_item_2.offset,
                                                     rq::startup_item_2.width),
                              rts::text_by_reference(w.request_copy + rq::text_1.offset,
                                                     rq::text_1.width),
                              rts::text_by_reference(w.request_copy + rq::text_2.offset,
                                                     rq::text_2.width)})
                       .value;
        if (w.status == 0) {
            if (!build_marked_tail(TailBuffer(w.command_tail, tail_size), request_tail))
                complain("the first word of the command tail is longer than " +
                         std::to_string(longest_marked_word) +
                         " characters: the tail goes on without the IDE link's marker");
            return;
        }
        complain("the IDE link could not be made (status " + std::to_string(w.status) +
                 "): the program runs without it");
    }
    std::copy(request_tail.begin(), request_tail.end(), w.command_tail);
}

// The hook, which may change the name buffer and the tail. A hook
// that is not found leaves the return code as it was.
void call_hook(Storage& w) {
    const char* hook = rq::text(w.request_copy, rq::hook_program);
    if (std::all_of(hook, hook + name_size, [](char c) { return c == ' '; })) return;
    const rts::CallResult r =
        rts::call_field(hook, name_size,
                        {rts::text_by_reference(w.name_buffer, name_size),
                         rts::text_by_reference(w.command_tail, tail_size)},
                        rts::OnMissing::ignore);
    if (r.ran) {
        w.return_code = r.value;
    } else {
        complain("hook program " + quoted(field_name(hook, name_size)) + skipped(r));
    }
}

// A compiler tool through the tool runner, or the program by name.
// A program that cannot be found ends the run with the code of a run-time
// error, so that a mistyped name is never reported as success.
void run(Storage& w) {
    const std::string_view tool =
        matching_tool(NameField(w.name_buffer, name_size),
                      split::get16(w.split_block, split::base_offset),
                      split::get16(w.split_block, split::base_length));
    if (!tool.empty()) {
        // A tool that ends the run itself (STOP RUN) is still KORVA's: the
        // end of the run applies the same rule to its code.
        w.korva_running = tool == "KORVA" ? 'y' : 'n';
        w.return_code = rts::call(wexec2, {rts::text_by_reference(w.name_buffer, name_size),
                                           rts::text_by_reference(w.command_tail, tail_size)})
                            .value;
        if (w.korva_running == 'y') w.return_code = korva_return_code(w.return_code);
        w.korva_running = 'n';
        return;
    }
    const size_t length = tail_text_length(TailField(w.command_tail, tail_size));
    if (length != 0) rts::set_command_line(w.command_tail, length);
    const rts::CallResult r =
        rts::run_program(field_name(w.name_buffer, name_size), rts::OnMissing::ignore);
    if (r.ran) {
        w.return_code = r.value;
        return;
    }
    complain("program " + quoted(field_name(w.name_buffer, name_size)) + " not found");
    w.return_code = rts::run_time_error_exit_code;
}

// The return code into the reply block, the block back on the
// reply channel, the completion message. A reply that cannot be taken, or
// that cannot be written back, is not announced: the IDE would wait on an
// empty channel. A reply data area shorter than the return code field goes
// back unchanged.
void report(Storage& w) {
    const uint32_t window = rq::get32(w.request_copy, rq::notify_window);
    const uint32_t reply = rq::get32(w.request_copy, rq::reply_channel);
    if (window == 0 || reply == 0) return;
    w.reply_data = nullptr;
    win32::SetLastError(win32::ERROR_SUCCESS);
    w.status = rts::call(read_shared_mem,
                         {rts::by_value(value(reply)),
                          rts::integer_by_reference(&w.reply_write_handle),
                          rts::pointer_by_reference(&w.reply_data)})
                   .value;
    if (w.status != 0 || w.reply_data == nullptr) {
        complain(channel_refusal("the reply block", reply) + not_reported(w.return_code));
        return;
    }
    const uint32_t size = data_size(w.reply_data);
    if (size >= reply_block::min_size) {
        reply_block::put_return_code(static_cast<uint8_t*>(w.reply_data), w.return_code);
    } else {
        complain("the reply block holds " + std::to_string(size) + " bytes, too few for the " +
                 "return code (" + std::to_string(reply_block::min_size) + ")" +
                 not_reported(w.return_code));
    }
    // The write's own outcome is in the last error only.
    win32::SetLastError(win32::ERROR_SUCCESS);
    w.status = rts::call(write_shared_mem, {rts::by_value(value(w.reply_write_handle)),
                                            rts::pointer_by_value(w.reply_data)})
                   .value;
    w.reply_data = nullptr;
    if (const win32::DWORD error = win32::GetLastError(); error != win32::ERROR_SUCCESS) {
        complain("cannot write the reply block to handle " + std::to_string(w.reply_write_handle) +
                 ": " + win32::error_text(error) + not_reported(w.return_code));
        return;
    }
    w.status = rts::call(clear_shared_mem, {rts::by_value(value(reply))}).value;
    w.status = rts::call(send_msg,
                         {rts::by_value(value(window)), rts::by_value(value(reply)),
                          rts::by_value(0)})
                   .value;
    if (w.status == 0)
        complain("cannot post the completion message to window " + std::to_string(window) + ": " +
                 win32::error_text(win32::GetLastError()) + "; the reply with return code " +
                 std::to_string(w.return_code) + " waits on channel " + std::to_string(reply));
}

// The completion report at the end of the run, however the run ends: the
// main program's return, STOP RUN in any program it ran, or an error that
// ends the run. It goes out after the COBOL clean-up, so the program's files
// are whole when the IDE hears of its end.
int32_t report_at_end_of_run(int32_t return_code) {
    Storage& w = program().data();
    w.return_code = w.korva_running == 'y' ? korva_return_code(return_code) : return_code;
    report(w);
    return w.return_code;
}

}  // namespace

void Storage::set_initial_values(Storage& s) {
    // The name buffer and the command tail start as the spaces the storage
    // is filled with.
    s.request_copy = nullptr;
    s.return_code = 0;
    s.korva_running = 'n';
    std::memset(s.split_block + split::base_offset, 0, split::name_size - split::base_offset);
    split::put16(s.split_block, split::length_field, split::size);
    split::put16(s.split_block, split::name_size, name_size);
    split::put16(s.split_block, split::name_size_again, name_size);
    std::memset(s.message_text, 0, sizeof s.message_text);
    std::memcpy(s.message_text, standalone_text.data(), standalone_text.size());
    std::memset(s.message_title, 0, sizeof s.message_title);
    std::memcpy(s.message_title, standalone_title.data(), standalone_title.size());
}
static_assert(standalone_text.size() < sizeof(Storage::message_text));

rts::Program<Storage>& program() {
    static const rts::EntryDeclaration entries[] = {{"WEXEC", nullptr}};
    // Nothing here cancels: the cancel entry only reports success.
    static rts::Program<Storage> record("WEXEC", entries, []() -> int32_t { return 0; });
    return record;
}

}  // namespace launcher

extern "C" int32_t WEXEC() {
    launcher::Storage& w = launcher::program().data();
    if (launcher::take_request(w)) {
        rts::set_run_end_hook(&launcher::report_at_end_of_run);
        launcher::load_libraries(w);
        launcher::prepare_name(w);
        launcher::prepare_tail(w);
        launcher::call_hook(w);
        launcher::run(w);
    }
    return w.return_code;
}
