// The process command line as the start routine hands it over.
#pragma once

#include <string_view>

namespace rts {

// Makes `text` the command line of the run until a program sets another; not
// traced, since no program set it.
void adopt_process_command_line(std::string_view text);

}  // namespace rts
