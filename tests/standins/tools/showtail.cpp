// Stand-in program SHOWTAIL: prints the command line it was given as one
// line, "SHOWTAIL", its length and its bytes escaped, tab-separated, and
// returns 0. Shows exactly what the launcher made of the command tail.
#include "record.h"

#include <rts/rts.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int32_t SHOWTAIL() {
    const std::string_view line = rts::command_line();
    std::printf("SHOWTAIL\t%zu\t%s\n", line.size(), standin::escaped(line).c_str());
    std::fflush(stdout);
    return 0;
}
