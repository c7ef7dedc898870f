// The JSON object that reports a launch on standard output.
#pragma once

#include <quendar_ide/launch.h>

#include <string>
#include <string_view>
#include <vector>

namespace quendar_ide {

// The lines of a launcher's output without their line ends (LF or CR LF); a
// last line without a line end counts as a line.
std::vector<std::string_view> split_lines(std::string_view output);

// A JSON string literal of `bytes`: valid UTF-8 is kept, every other byte is
// taken as Latin-1.
std::string json_string(std::string_view bytes);

// {"return_code", "exit_code", "completion", "reply_hex", "output"} on one line.
std::string outcome_json(const LaunchOutcome& outcome);

}  // namespace quendar_ide
