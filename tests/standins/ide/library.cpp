// Stand-in program library, built once per name, with one entry that
// returns 0: loading it is what the launch tests look for.
#include <cstdint>

extern "C" int32_t LIBRARY_ENTRY() { return 0; }
