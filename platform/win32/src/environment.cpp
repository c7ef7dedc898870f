// GetEnvironmentStrings/FreeEnvironmentStringsA: the process environment as
// one block "a=b\0c=d\0\0", fresh on every call.
#include "last_error.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace win32 {

char* GetEnvironmentStrings() {
    size_t total = 1;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        total += std::strlen(*entry) + 1;
    }
    auto* block = static_cast<char*>(std::malloc(total < 2 ? 2 : total));
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    char* at = block;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        size_t length = std::strlen(*entry) + 1;
        std::memcpy(at, *entry, length);
        at += length;
    }
    // An empty environment is still ended by an empty string: two NULs.
    at[0] = '\0';
    if (at == block) at[1] = '\0';
    return block;
}

BOOL FreeEnvironmentStringsA(char* block) {
    if (block == nullptr) return detail::fail(ERROR_INVALID_PARAMETER);
    std::free(block);
    return TRUE;
}

}  // namespace win32
