// A program file for rts-run: shows the command line it was given, calls the
// routine library by name, and returns the number its first word holds.
#include <rts/rts.h>

#include <cstdio>
#include <optional>
#include <string_view>

extern "C" int32_t showline() {
    std::string_view line = rts::command_line();
    static rts::CallSite routines("W32RTNS");
    int32_t routines_result = rts::call(routines).value;
    // No line end: the run-time flushes what a program leaves in the buffer.
    std::printf("[%.*s] W32RTNS %d", static_cast<int>(line.size()), line.data(), routines_result);
    std::optional<uint32_t> n = rts::digits_to_number(line.substr(0, line.find(' ')));
    return n ? static_cast<int32_t>(*n) : -1;
}
