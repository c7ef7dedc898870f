// One source built into two libraries (one.lbr and two.lbr), so that the
// result of a call shows which library's entry the run-time chose.
#include <cstdint>

extern "C" {

int32_t rts_which_loaded() { return WHICH; }
// Also registered by the test executable: the registry must win.
int32_t rts_which() { return WHICH; }
#if WHICH == 1
// A data symbol is no entry. In one library only: the same global defined by
// two objects loaded into one process is an ODR violation under ASan.
int32_t rts_which_data = WHICH;
#endif

#if WHICH == 2
int32_t rts_only_two() { return 22; }
#endif
}
