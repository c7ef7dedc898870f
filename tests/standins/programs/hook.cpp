// Stand-in hook program HOOK: records "hook", the name in the name buffer
// (up to its first space) and the command tail (up to its first NUL) in
// QUENDAR_LAUNCH_LOG. When QUENDAR_HOOK_NAME is set, it writes that name into
// the name buffer, padded with spaces, as a hook that redirects a launch does.
#include "record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {
constexpr size_t name_width = 260;
constexpr size_t tail_width = 768;
}  // namespace

extern "C" int32_t HOOK(char* name_buffer, char* command_tail) {
    const std::string_view name(name_buffer, name_width);
    const std::string_view tail(command_tail, tail_width);
    standin::record("QUENDAR_LAUNCH_LOG",
                    "hook\t" + standin::escaped(name.substr(0, name.find(' '))) + "\t" +
                        standin::escaped(tail.substr(0, tail.find('\0'))));
    if (const char* other = std::getenv("QUENDAR_HOOK_NAME"); other != nullptr && *other != '\0') {
        const size_t n = std::min(std::strlen(other), name_width);
        std::memset(name_buffer, ' ', name_width);
        std::memcpy(name_buffer, other, n);
    }
    return 0;
}
