// Helpers of the child-process tests: the stand-in child, the recording
// output window, and the checks that a launch left nothing behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace children_test {

// Points the run-time at the stand-ins, gives the process a desktop of its
// own and loads the output window module. Safe to call more than once.
void prepare();

// The stand-in child's path, quoted, ready to be the program parameter.
std::string child_program();
// Bytes as the hex text the child's operations take.
std::string hex(std::string_view bytes);

// The output window module: what it does with the next launches, and what
// it received since the last reset.
enum class Window : int32_t {
    none = 0, record = 1, count_only = 2, null_receiver = 3, launch_inside = 4, gone = 5,
    destroyed_in_flight = 6, keep_blocks = 7
};
void reset_window(Window mode);
// Until the next reset, the launches are given `window` as output window.
void use_window(uint32_t window);
// Until the next reset, the window makes the file at `path` once a line has
// reached it.
void mark_on_line(const std::string& path);
const std::vector<std::string>& received_lines();
uint64_t received_count();
uint64_t received_bytes();
uint64_t window_asked();

// WAITEXE of the stand-in child with the given operations.
struct Waited {
    int32_t status;
    uint32_t exit_code;  // parameter 6, read back from its big-endian bytes
};
Waited wait_child(const std::string& operations, void* environment = nullptr);

// This process's open descriptors.
int open_descriptors();
// True when a child of this process has ended and not been reaped.
bool zombie_left();

}  // namespace children_test
