// One of three program libraries for the call benchmark: each defines a few
// entries of its own, so that a name of the third is looked for in all three.
#include <cstdint>

#define CAT2(a, b) a##b
#define CAT(a, b) CAT2(a, b)
#define ENTRY(name) extern "C" int32_t CAT(CAT(lib, LIBRARY), name)(int32_t* item, int32_t value)

ENTRY(_first) { return *item = value; }
ENTRY(_second) { return *item = value + 1; }
ENTRY(_entry) { return *item = value + LIBRARY; }
