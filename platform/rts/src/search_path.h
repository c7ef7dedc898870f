// Where program files, libraries and modules are looked for.
#pragma once

#include <string>
#include <vector>

namespace rts {

// The directories of a name without a directory, in order: each directory of
// QUENDAR_PATH (colon-separated, read on every search), the current
// directory, the executable's directory and its ../lib/quendar.
std::vector<std::string> search_directories();

}  // namespace rts
