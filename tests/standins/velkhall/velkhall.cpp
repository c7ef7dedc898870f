// Stand-in IDE module velkhall: records each call and its arguments in the
// file named by QUENDAR_VELK_LOG and returns the results that
// QUENDAR_VELK_INITIALIZE, QUENDAR_VELK_INVOKE_INIT and
// QUENDAR_VELK_SET_STARTUP_INFO choose (0 when unset).
#include "../tools/record.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr size_t text_width = 260;

// A text field of the request up to its NUL, trailing spaces left out.
std::string text(const char* field) {
    const void* nul = std::memchr(field, '\0', text_width);
    size_t n = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - field)
                              : text_width;
    while (n > 0 && field[n - 1] == ' ') --n;
    return standin::escaped(std::string_view(field, n));
}

std::string hex(const uint8_t* item) {
    std::string out;
    for (int i = 0; i < 12; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02X", item[i]);
        out += b;
    }
    return out;
}

void record(const std::string& line) { standin::record("QUENDAR_VELK_LOG", line); }

// Shows when the module was loaded at all.
__attribute__((constructor)) void loaded() { record("load"); }

}  // namespace

extern "C" {

int32_t VelkInitialize(int32_t first, char* text_2, int32_t third, char* text_1, int32_t fifth) {
    record("VelkInitialize\t" + std::to_string(first) + "\t" + text(text_2) + "\t" +
           std::to_string(third) + "\t" + text(text_1) + "\t" + std::to_string(fifth));
    return standin::chosen_result("QUENDAR_VELK_INITIALIZE");
}

int32_t VelkInvokeInit() {
    record("VelkInvokeInit");
    return standin::chosen_result("QUENDAR_VELK_INVOKE_INIT");
}

int32_t VelkSetStartupInfo(uint8_t* item_2, uint8_t* item_1) {
    record("VelkSetStartupInfo\t" + hex(item_2) + "\t" + hex(item_1));
    return standin::chosen_result("QUENDAR_VELK_SET_STARTUP_INFO");
}

// No output window: a redirected launch drops the child's output.
int32_t VelkGetOutputHandle(uint32_t* window) {
    record("VelkGetOutputHandle");
    *window = 0;
    return 0;
}

}  // extern "C"
