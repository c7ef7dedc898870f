// Stand-in program FORWARD: runs the command on its command line with
// WAITEXE, so that the command's output goes to the IDE's output window, and
// returns the command's exit code. It prints "FORWARD" and "before" through
// standard I/O without flushing before the launch, and "FORWARD", "exit"
// and the code after it: lines written to the window must come out between.
// The first word is the program, the rest its arguments; the launcher's
// marker word after the first word is not the command's.
#include <rts/rts.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

rts::CallSite wait_exe("WAITEXE");

constexpr std::string_view marker = "VELKHALL\x7f";

std::string_view without_leading_spaces(std::string_view text) {
    const size_t start = text.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string_view{} : text.substr(start);
}

}  // namespace

extern "C" int32_t FORWARD() {
    std::string_view line = without_leading_spaces(rts::command_line());
    const size_t word_end = std::min(line.find(' '), line.size());
    std::string program(line.substr(0, word_end));
    std::string_view rest = without_leading_spaces(line.substr(word_end));
    if (rest.substr(0, marker.size()) == marker) rest = without_leading_spaces(rest.substr(marker.size()));
    std::string arguments(rest);
    program += '\0';
    arguments += '\0';

    std::printf("FORWARD\tbefore\n");
    char unread = ' ';
    void* environment = nullptr;
    uint8_t exit_code[4] = {};
    const rts::CallResult launched =
        rts::call(wait_exe, {rts::text_by_reference(&unread, 1),
                             rts::text_by_reference(program.data(), static_cast<uint32_t>(program.size())),
                             rts::text_by_reference(arguments.data(), static_cast<uint32_t>(arguments.size())),
                             rts::text_by_reference(&unread, 1), rts::pointer_by_reference(&environment),
                             rts::integer_by_reference(exit_code, rts::kind::big_endian_integer)});
    const int32_t code = static_cast<int32_t>(uint32_t{exit_code[0]} << 24 | uint32_t{exit_code[1]} << 16 |
                                              uint32_t{exit_code[2]} << 8 | exit_code[3]);
    std::printf("FORWARD\tstatus %d exit %d\n", launched.value, code);
    return code;
}
