// Stand-in program, built once per name: records "program", its name and
// the command line it was given in QUENDAR_LAUNCH_LOG, and returns the code
// in QUENDAR_LAUNCH_RESULT (0 when unset).
#include "record.h"

#include <rts/rts.h>

#include <cstdint>
#include <string>

#define STANDIN_STRING2(x) #x
#define STANDIN_STRING(x) STANDIN_STRING2(x)

extern "C" int32_t PROGRAM_NAME() {
    standin::record("QUENDAR_LAUNCH_LOG", std::string("program\t" STANDIN_STRING(PROGRAM_NAME) "\t") +
                                              standin::escaped(rts::command_line()));
    return standin::chosen_result("QUENDAR_LAUNCH_RESULT");
}
