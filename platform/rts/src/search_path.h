// Where program files, libraries and modules are looked for, and which file
// a name stands for.
#pragma once

#include "outcome.h"

#include <string>
#include <string_view>
#include <vector>

namespace rts {

// The directories of a name without a directory, in order: each directory of
// QUENDAR_PATH (colon-separated, read on every search), the executable's
// directory, its ../lib/quendar, and last the current directory, so that a
// file planted in a shared working directory never stands in for an
// installed one.
std::vector<std::string> search_directories();

// The directory of the executable, read once per process.
const std::string& executable_directory();

// The file `name` stands for: a name with a directory as given, else the
// first of its forms found in the search directories, a nearer directory
// winning over a later form. The forms are the name as written, with .so
// added and, unless `library`, as the module libNAME.so. A file found in the
// current directory is only given when it passes local_file_refusal. The
// failure reason says what was looked for where, or names the file that was
// refused and why; a refused file is an unusable outcome (something is
// there, but must not be used), never a missing one.
Outcome<std::string> find_file(std::string_view name, bool library);

}  // namespace rts
