// Running qlaunch as a real process in the launch tests: its output, its exit
// code, its own children, under a time-out so that no test can hang.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace ide_test {

struct Finished {
    int exit_code = -1;       // 128 + N after signal N
    std::string out;
    std::string err;
    bool timed_out = false;
};

class Child {
public:
    // Starts `argv` with `env` added to (or replacing in) this environment.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }
    // The process ids of this child's own children, as the kernel lists them.
    std::vector<pid_t> children() const;
    // Reads its standard output until `text` has come (or `limit` has
    // passed, or the output ended), while it keeps running; what was read is
    // no longer part of finish()'s output.
    std::string read_until(const std::string& text, std::chrono::milliseconds limit);
    // Reads its output to the end and reaps it; kills it (and reports
    // timed_out) when it has not ended within `limit`.
    Finished finish(std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

inline Finished run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return Child(argv, env).finish(limit);
}

}  // namespace ide_test
