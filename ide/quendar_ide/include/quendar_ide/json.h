// The JSON texts of a launch: how the launcher's output bytes become JSON
// strings, and the one-object report of `qlaunch --json`. They are made with
// nlohmann::json, built without its stream I/O; this header does not expose
// it, so a user of the library needs no JSON package of its own.
#pragma once

#include <quendar_ide/launch.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quendar_ide {

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
// values past U+10FFFF).
bool is_utf8(std::string_view bytes);

// `bytes` as UTF-8 text: well-formed UTF-8 is kept, every other byte is taken
// as Latin-1. Legible for the Latin-1 texts of older programs, but not
// reversible: is_utf8() tells when the exact bytes must travel besides.
std::string utf8_text(std::string_view bytes);

// The JSON string literal of utf8_text(bytes).
std::string json_string(std::string_view bytes);

// The report of a launch as one JSON object on one line:
// {"return_code": N|null, "exit_code": N, "completion": {"message", "wparam",
// "lparam"}|null, "reply_hex": "..."|null, "output": ["line", ...]}; a launch
// that asked to start warm has "warm": true, or "warm": false and the reason
// in "warm_fallback", before "output".
// The lines are kept in their JSON form only, as they come, so the memory it
// takes is about the size of the report itself.
class OutcomeJson {
public:
    // One line of the launcher's output, without its line end.
    void add_line(std::string_view line);
    // Hands the whole object to `write`, in pieces, in order; no line end.
    void write(const LaunchOutcome& outcome,
               const std::function<void(std::string_view)>& write) const;

private:
    std::vector<std::string> output_;  // the output array's elements, in blocks
};

// The report of a launch whose output was captured into `outcome.output`.
std::string outcome_json(const LaunchOutcome& outcome);

}  // namespace quendar_ide
