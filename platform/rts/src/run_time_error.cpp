// The end of a run on a run-time error: one line on standard error, then the
// ordinary end of the run with the run-time error exit code.
#include "run_time_error.h"

#include "names.h"

#include <rts/rts.h>

#include <cerrno>
#include <string>
#include <unistd.h>

namespace rts {

void run_time_error(std::string_view target, std::string_view reason) {
    std::string line = "run-time error: cannot call \"" + printable_name(target) + "\": " +
                       escaped(reason) + "\n";
    // One write, so the line stays whole when other threads write too.
    for (size_t done = 0; done < line.size();) {
        ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    end_run(run_time_error_exit_code);
}

}  // namespace rts
