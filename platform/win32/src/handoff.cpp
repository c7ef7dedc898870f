// The handle table as a launch server and its clients see it.
#include <win32/handoff.h>

#include "desktop_liveness.h"
#include "handle_table.h"

namespace win32 {

InheritableHandles snapshot_inheritable_handles() {
    detail::InheritSnapshot snapshot = detail::snapshot_inheritable();
    return {std::move(snapshot.lock), std::move(snapshot.fds)};
}

void begin_as_started_process() { detail::restart_table(std::nullopt); }

void begin_as_started_process(std::span<const int> open) { detail::restart_table(open); }

void prepare_for_forked_processes() { desktop::boot_id(); }

}  // namespace win32
