// Runs the real wexec on a launch request posted the way the IDE posts it,
// and collects what came of it: exit code, output, the completion message,
// the reply block and the stand-ins' log.
#pragma once

#include <launcher/request_block.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace launch_test {

// A launch request block with every field as the IDE leaves it by default:
// no IDE link, no report, no libraries, no hook.
struct Request {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(launcher::request_block::size, 0);

    Request();
    Request& program(std::string_view name, char pad = '\0');
    Request& libraries(std::string_view list);
    Request& hook(std::string_view name);
    Request& tail(std::string_view text, char pad = '\0');
    Request& link(std::string_view text_1, std::string_view text_2);
    Request& field(launcher::request_block::Field f, std::string_view text, char pad);
};

struct Completion {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

struct Outcome {
    uint32_t exit_code = 0;
    std::string output;  // standard output and standard error together
    std::optional<Completion> completion;
    std::vector<uint8_t> reply;  // the reply block as taken back, header included
    uint32_t reply_channel = 0;
    std::vector<std::string> log;  // the stand-ins' lines
};

struct Options {
    bool report = true;         // post a reply block and name a notify window
    uint32_t reply_size = 8;
    bool no_window = false;     // report with notify window 0
    bool no_reply = false;      // report with reply channel 0
    std::optional<uint32_t> reply_field;  // in the reply channel field instead of the channel
    std::optional<uint32_t> window_field;  // in the notify window field instead of the window
    std::optional<uint32_t> reply_write_field;  // in the reply block's header instead of its write end
    std::optional<std::vector<uint8_t>> raw_block;  // written as it is instead of a block
    std::optional<std::string> command_line;        // instead of the request handle
};

// The environment every launch of a test shares: the search path of the
// stand-ins, a log file, a desktop of the test's own.
void prepare_environment();

// Posts `request` (its bytes as the whole data area), runs wexec and waits
// for it to end.
Outcome launch(const Request& request, const Options& options = {});

// Runs wexec with `command_line` (no request posted).
Outcome launch_with_command_line(const std::string& command_line);

std::string wexec_path();

}  // namespace launch_test
