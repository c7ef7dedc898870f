// A program file: its entry is named like the file (GREET_NAME).
#include <cstdint>

extern "C" int32_t GREET_NAME(int32_t* out) {
    if (out != nullptr) *out = 42;
    return 7;
}
