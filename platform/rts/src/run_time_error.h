// The end of a run on a run-time error.
#pragma once

#include <string_view>

namespace rts {

// Writes one line naming the target and the reason to standard error and
// ends the run with run_time_error_exit_code.
[[noreturn]] void run_time_error(std::string_view target, std::string_view reason);

// Writes one line naming the target and why it was skipped, for a call made
// with the not-found option whose target is there but cannot be used; the
// run goes on.
void run_time_notice(std::string_view target, std::string_view reason);

}  // namespace rts
