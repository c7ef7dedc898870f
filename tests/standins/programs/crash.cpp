// Stand-in program CRASH: ends its process the way a faulty program does,
// by a signal, before it can return to the launcher.
#include <cstdint>
#include <cstdlib>

extern "C" int32_t CRASH() { std::abort(); }
