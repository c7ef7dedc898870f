// Small helpers on names as programs pass them: fields ended by a space,
// base names of file names, and the printable form used in messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rts {

// The name in a field: up to the first space or the end of the field.
std::string_view field_name(const char* field, size_t width);

// `text` with every byte outside printable ASCII written as \xHH, so that it
// cannot break a line of a message or of the trace.
std::string escaped(std::string_view text);

// The name as messages and the trace show it: trailing spaces trimmed, then
// escaped.
std::string printable_name(std::string_view name);

// The last component of a path ('/' separates), without its last extension.
// A dot that starts the component does not start an extension.
std::string_view base_name(std::string_view path);

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix);

// The entry name cobc gives a program of this PROGRAM-ID: a leading digit
// gets "_" in front, "-" becomes "__", and every other byte that is not an
// ASCII letter, digit or "_" becomes "_" and two upper-case hex digits.
std::string cobol_entry_name(std::string_view program_id);

// The entry names a program file may hold for `base`: as written, in upper
// case, in lower case, then each of those as cobc encodes it; each once.
std::vector<std::string> program_entry_names(std::string_view base);

// The items joined by ", ", for messages.
std::string joined(const std::vector<std::string>& items);

}  // namespace rts
