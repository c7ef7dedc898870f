// The end of a run on a run-time error: one line on standard error, then the
// ordinary end of the run with the run-time error exit code.
#include "run_time_error.h"

#include "names.h"
#include "write_all.h"

#include <rts/rts.h>

#include <string>
#include <unistd.h>

namespace rts {

void run_time_error(std::string_view target, std::string_view reason) {
    std::string line = "run-time error: cannot call \"" + printable_name(target) + "\": " +
                       escaped(reason) + "\n";
    // One write, so the line stays whole when other threads write too.
    write_all(STDERR_FILENO, line);
    end_run(run_time_error_exit_code);
}

}  // namespace rts
