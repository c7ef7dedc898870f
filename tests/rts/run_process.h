// Runs a program as a real process and collects what it wrote and how it
// ended, under a time-out, for the tests of rts-run.
#pragma once

#include <string>
#include <vector>

namespace rts_test {

struct Finished {
    bool timed_out = false;
    int exit_code = -1;  // 128 + N when killed by signal N
    std::string out;
    std::string err;
};

struct ProcessSpec {
    std::vector<std::string> argv;
    std::vector<std::string> environment;  // NAME=VALUE added to (or replacing) the test's own
    std::string directory;                 // the child's current directory; empty: the test's
};

// Starts the process, reads its standard output and error to the end, and
// waits for it; a process still running after 60 seconds is killed.
Finished run_process(const ProcessSpec& spec);

}  // namespace rts_test
