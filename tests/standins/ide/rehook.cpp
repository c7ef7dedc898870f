// Stand-in hook program: writes the name in REHOOK_NAME into the launcher's
// name buffer, so that the launcher calls that program instead. The command
// tail is left as it is.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t name_width = 260;
}

extern "C" int32_t rehook(char* name, char* /*tail*/) {
    const char* other = std::getenv("REHOOK_NAME");
    if (other == nullptr) return 0;
    std::memset(name, ' ', name_width);
    std::memcpy(name, other, std::min(std::strlen(other), name_width));
    return 0;
}
