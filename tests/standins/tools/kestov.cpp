// Stand-in directive library KESTOV.LBR: its DIRECT records every call in
// the file named by QUENDAR_DIRECT_LOG, as "DIRECT", the code and the
// significant text, tab-separated.
#include "record.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr size_t buffer_width = 265;

// Code 14 carries text up to its ending DEL, code 6 a word padded with
// spaces; the other codes carry nothing.
std::string significant(uint8_t code, const char* buffer) {
    const char* end = buffer + buffer_width;
    if (code == 14) {
        const void* del = std::memchr(buffer, 0x7F, buffer_width);
        if (del == nullptr) return std::string(buffer, buffer_width) + "<no DEL>";
        end = static_cast<const char*>(del);
    } else if (code == 6) {
        while (end > buffer && end[-1] == ' ') --end;
    } else {
        end = buffer;
    }
    return std::string(buffer, end);
}

}  // namespace

extern "C" int32_t DIRECT(uint8_t* code, char* buffer) {
    standin::record("QUENDAR_DIRECT_LOG", "DIRECT\t" + std::to_string(*code) + "\t" +
                                              standin::escaped(significant(*code, buffer)));
    return 0;
}
