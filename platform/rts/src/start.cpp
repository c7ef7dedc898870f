// The start routine: the process command line and the main program.
#include "command_line_state.h"
#include "run_time_error.h"

#include <rts/rts.h>

namespace rts {

void start(void* /*instance*/, void* /*previous_instance*/, const char* command_line,
           int32_t /*show_state*/, MainEntry main_entry) {
    // Nothing here has a window or an instance: the run is the main program.
    adopt_process_command_line(command_line != nullptr ? command_line : "");
    if (main_entry == nullptr) run_time_error("main program", "no main entry was given");
    end_run(main_entry());
}

}  // namespace rts
