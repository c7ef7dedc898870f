// Child-process entries, not built yet: each reports failure.
#include <routines/entries.h>
#include <routines/frame.h>

namespace routines {
// Storage::set_initial_values calls both of these, so they must exist for the frame to link. Being
// empty, they leave the fields as they were.
void LaunchFields::set_initial_values(LaunchFields&) {}
void RedirectFields::set_initial_values(RedirectFields&) {}
}  // namespace routines

extern "C" {
// Returns without calling enter(), so neither the caller's item nor the status word is written.
int32_t AGETLASTRETURNCODEFROMWAITCH(uint32_t*) { return 1; }
int32_t WAITEXE(const char*, const char*, const char*, const char*, void**, uint8_t*) { return 1; }
int32_t VKSTARTEXE(const char*, const char*, const char*, const char*, void**, uint32_t*) { return 1; }
int32_t SINGLEXE(const char*, const char*, const char*, const char*, void**, uint32_t*) { return 1; }
int32_t SPAWNEXE(const char*, const char*, const char*, const char*, void**) { return 1; }
int32_t STOPSESSIONS() { return 1; }
int32_t VKEXESTATUS() { return 1; }
}
