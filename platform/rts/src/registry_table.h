// The run-time's view of the handed-over registry: registered names to targets.
#pragma once

#include "target.h"

#include <string_view>

namespace rts {

struct RegisteredName {
    const Target* code = nullptr;   // a code entry
    bool data = false;              // the name is a data item
};

// What `name` (without the leading underscore, decorated or not) is in the
// registry; nothing found before the hand-over.
RegisteredName find_registered(std::string_view name);

}  // namespace rts
