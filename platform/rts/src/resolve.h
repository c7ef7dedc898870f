// What a name stands for, in the run-time's fixed order: shared by the call
// facility and by COBOL programs' own calls.
#pragma once

#include "outcome.h"
#include "target.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace rts {

// The target of `name`: a registered entry, an entry of a loaded object,
// then a file on the search path. A name with a directory can only be a
// file. The failure reason says what was looked for or why it failed.
Outcome<const Target*> resolve(std::string_view name);

// A target kept for the life of the process, so that call sites can point
// at it; the same target gives the same address.
const Target* intern(const Target& target);

// "1 argument", "2 arguments": for the messages of refused calls.
std::string arguments(size_t n);

}  // namespace rts
