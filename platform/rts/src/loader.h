// Program files, program libraries and modules: finding them on the search
// path, loading them once, and the entries of what is loaded.
#pragma once

#include "outcome.h"
#include "target.h"

#include <optional>
#include <string_view>

namespace rts {

// The entry `name` defined by an object already loaded (in load order), as a
// target of kind entry; nothing when no loaded object defines it.
std::optional<Target> find_loaded_entry(std::string_view name);

// Finds the file `name` names and loads it: a program library (.lbr) is only
// loaded; a program file's entry (one of program_entry_names of its base
// name) is the target; a file without such an entry is a module, only
// loaded. The target names the file it loaded. The failure reason names what
// was looked for or why it did not load.
Outcome<Target> resolve_file(std::string_view name);

}  // namespace rts
