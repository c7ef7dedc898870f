// The event stream of a launch: one JSON object per line, written as things
// happen. Each function gives one object, without its line end.
#pragma once

#include <quendar_ide/launch.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace quendar_ide {

// {"event":"started","pid":N}
std::string started_event(uint32_t pid);

// {"event":"output","line":"..."} for one line of the launcher's output,
// without its line end. "line" is utf8_text() of the line; a line that is
// not UTF-8 also carries its exact bytes, base64-encoded, in "base64".
std::string output_event(std::string_view line);

// {"event":"completion","message":N,"wparam":N,"lparam":N}
std::string completion_event(const Completion& completion);

// {"event":"exit","return_code":N|null,"exit_code":N}, and for a launch
// that asked to start warm "warm":true, or "warm":false with the reason in
// "warm_fallback"
std::string exit_event(const LaunchOutcome& outcome);

}  // namespace quendar_ide
