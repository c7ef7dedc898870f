// The end of a run on a run-time error: one line on standard error, then the
// ordinary end of the run with the run-time error exit code.
#include "run_time_error.h"

#include "names.h"
#include "write_all.h"

#include <rts/rts.h>

#include <string>
#include <unistd.h>

namespace rts {

namespace {

// One write, so the line stays whole when other threads write too.
void write_line(std::string_view head, std::string_view target, std::string_view reason) {
    write_all(STDERR_FILENO, std::string(head) + " \"" + printable_name(target) + "\": " +
                                 escaped(reason) + "\n");
}

}  // namespace

void run_time_error(std::string_view target, std::string_view reason) {
    write_line("run-time error: cannot call", target, reason);
    end_run(run_time_error_exit_code);
}

void run_time_notice(std::string_view target, std::string_view reason) {
    write_line("run-time: skipped", target, reason);
}

}  // namespace rts
