// Splitting a command line into argv by the Microsoft C run-time rules.
// Private to the layer; the tests use it directly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win32::detail {

// Leading blanks are skipped; argv[0] ends at the first space or tab outside quotes, and quotes in it are
// only removed. Later words: 2n backslashes before a quote give n backslashes
// and the quote opens or closes quoting; 2n+1 give n backslashes and a literal
// quote; backslashes elsewhere are literal; "" inside quotes is a literal
// quote; "" outside quotes is an empty word.
std::vector<std::string> split_command_line(std::string_view line);

}  // namespace win32::detail
