// The sequence of DIRECT calls of a tool run: opening call, first word,
// default directives, the rest of the command tail in pieces, closing call.
#pragma once

#include <toolrun/directive_state.h>

#include <functional>
#include <string_view>

namespace toolrun {

// The directives every tool run starts with, sent before the command tail.
inline constexpr std::string_view default_directives =
    "csi trav noecho nolist noquery noerrq noflagq ensuite(2)";
static_assert(default_directives.size() == 56);

// One DIRECT call with the code and buffer that `state` holds at the time.
// DIRECT takes both by reference, so it may change them.
using Direct = std::function<void(DirectiveState& state)>;

// Feeds `direct` the whole sequence for the 768-byte `command_tail`, whose
// text ends at its first NUL or after its last byte. Nothing beyond the 768
// bytes is read, and every run ends, whatever the tail holds.
void feed_directives(DirectiveState& state, const char* command_tail, const Direct& direct);

}  // namespace toolrun
