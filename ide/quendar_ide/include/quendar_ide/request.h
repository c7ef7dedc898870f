// Building a launch request: the 2100-byte data area that tells the launcher
// what to run.
#pragma once

#include <quendar_ide/result.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quendar_ide {

// The fields of a launch request, as text; build_request lays them out.
struct RequestFields {
    std::string program = {};             // the program file field: a program or tool name
    std::vector<std::string> words = {};  // the command tail, joined by single spaces
    std::vector<std::string> libraries = {};  // program libraries to load first, in order
    std::string hook = {};                // empty: no hook (260 spaces)
    bool link = true;                 // ask for the IDE link (texts and start-up items)
};

// The texts the reference IDE module is linked with.
inline constexpr const char* link_text_1 = "qlaunch";
inline constexpr const char* link_text_2 = "qlaunch-output";

// The request's data area, 2100 bytes, with notify window and reply channel 0.
// Fails, naming the field, when a name or the command tail does not fit.
Result<std::vector<uint8_t>> build_request(const RequestFields& fields);

// Writes the notify window and reply channel into a data area that is long
// enough to hold them; returns false, changing nothing, when it is not.
bool set_report_fields(std::span<uint8_t> data, uint32_t notify_window, uint32_t reply_channel);

}  // namespace quendar_ide
