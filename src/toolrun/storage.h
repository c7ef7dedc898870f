// The storage of the program WEXEC2: the directive fields of the tool runner
// and the link status of the IDE link.
#pragma once

#include <toolrun/directive_state.h>

#include <rts/program.h>

#include <cstdint>

namespace toolrun {

struct Storage {
    DirectiveState directives;
    // Kept from one SetStartupInfo call to the next; 0 means the IDE link
    // is up. It has no initial value of its own: it starts as spaces, which
    // is not 0, so a link that was never made never counts as made.
    int32_t link_status;

    static void set_initial_values(Storage&) {}
};

// The program record of WEXEC2 with its storage.
rts::Program<Storage>& program_with_storage();

}  // namespace toolrun
