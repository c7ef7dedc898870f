// Small helpers on names as programs pass them: fields ended by a space,
// base names of file names, and the printable form used in messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

}  // namespace rts
