// Shared helpers of the kernel tests: the helper child's path, running it
// with its output captured, parsing its report, and the leak checks.
#pragma once

#include <win32/kernel.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kernel_test {

// The helper child built beside the tests.
std::string child_path();

// The open descriptors of this process.
std::set<int> open_fds();

// True when this process has a child that has ended and was not reaped.
bool has_zombie();

// Reads a handle until the end of data; the bytes read.
std::string read_all(win32::HANDLE handle);

// What the helper child reported: its argv, descriptors (number to inode)
// and environment.
struct Report {
    std::vector<std::string> argv;
    std::map<int, unsigned long> fds;
    std::vector<std::string> env;
    std::string cwd;
};
Report parse_report(const std::string& text);

struct Spawn {
    win32::BOOL created = 0;
    win32::DWORD error = 0;
    win32::DWORD exit_code = 0;
    std::string output;  // standard output and error of the child
};

struct SpawnOptions {
    bool inherit = false;
    void* environment = nullptr;
    const char* directory = nullptr;
    const char* application = nullptr;
};

// Starts `command_line` with its standard output and error in one pipe and
// its input from /dev/null, reads the output to its end and waits for it.
Spawn run(const std::string& command_line, const SpawnOptions& options = {});

// The command line that starts the helper child with `arguments`.
std::string child_command(const std::string& arguments);

// The command line that starts the relay helper, which starts the helper
// child with `arguments` ("inherit|none WORDS...").
std::string relay_command(const std::string& arguments);

// The descriptors of a helper child started with bInheritHandles TRUE.
std::set<int> child_fds(const Spawn& spawn);

// What a child with inheritance receives before a test has made anything
// inheritable: 0, 1, 2 and whatever this process was itself handed at start
// (a test runner may pass descriptors of its own, and they stay inheritable).
std::set<int> inherited_baseline();

// Checks that a test leaves the descriptor set as it found it and no zombie.
class LeakCheck : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::set<int> before_;
};

}  // namespace kernel_test
