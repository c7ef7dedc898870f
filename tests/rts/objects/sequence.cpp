// A program file that makes a short sequence of calls by name, for the trace.
#include <rts/rts.h>

extern "C" int32_t sequence() {
    static rts::CallSite one("one.lbr");
    rts::call(one);
    static char field[20] = "rts_which_loaded   ";
    rts::CallResult which = rts::call_field(field, sizeof field - 1);
    static rts::CallSite nothing("no_such_program");
    rts::call(nothing, {}, rts::OnMissing::ignore);
    static const char odd[] = "odd\x01name\x7f  ";
    rts::call_field(odd, sizeof odd - 1, {}, rts::OnMissing::ignore);
    char text[] = "set\tby sequence";
    rts::set_command_line(text, sizeof text - 1);
    return which.value + 4;
}
