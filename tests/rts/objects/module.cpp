// A module: no entry of its own name; loading it makes mod_entry callable.
#include <cstdint>

extern "C" int32_t mod_entry(int32_t value) { return value * 2; }
