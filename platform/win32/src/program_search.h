// Finding the file that a command's first word names. Private to the layer.
#pragma once

#include <string>

namespace win32::detail {

// The search path used when the child's environment has no PATH.
inline constexpr const char* default_search_path = "/usr/local/bin:/usr/bin:/bin";

// A word with a slash names its file directly. Otherwise each directory of
// `search_path` (an empty entry is the current directory) is tried in turn
// for an executable regular file. Fills `path` and returns 0, or returns the
// errno value of the failure: ENOENT when nothing of that name exists, EACCES
// when only a directory or a file without execute permission does.
int find_program(const std::string& word, const char* search_path, std::string& path);

}  // namespace win32::detail
