// The start routine and the end of the run.
#include "cobol.h"
#include "command_line_state.h"
#include "run_time_error.h"

#include <rts/rts.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace rts {

void start(void* /*instance*/, void* /*previous_instance*/, const char* command_line,
           int32_t /*show_state*/, MainEntry main_entry) {
    // Nothing here has a window or an instance: the run is the main program.
    adopt_process_command_line(command_line != nullptr ? command_line : "");
    if (main_entry == nullptr) run_time_error("main program", "no main entry was given");
    end_run(main_entry());
}

void end_run(int32_t return_code) {
    // One thread ends the run. A second thread waits for the exit; the same
    // thread coming back (an exit procedure that ends the run again) leaves
    // at once rather than tidying twice.
    static std::atomic<std::thread::id> ending{};
    std::thread::id none{};
    if (!ending.compare_exchange_strong(none, std::this_thread::get_id())) {
        if (none == std::this_thread::get_id()) ::_exit(return_code);
        for (;;) ::pause();
    }
    std::fflush(stdout);
    cobol_tidy();
    std::exit(return_code);  // the process keeps the low 8 bits
}

}  // namespace rts
