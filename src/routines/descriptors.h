// The routine library's entry declarations: the names of its 23 entries in
// the order of its entry-name list, and the parameter list descriptor of each.
#pragma once

#include <rts/program.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace routines {

// Parameter slots: a parameter that plays the same part in several entries
// has the same slot number in all of them.
namespace slot {
inline constexpr uint16_t first_text = 0;
inline constexpr uint16_t program = 1;
inline constexpr uint16_t arguments = 2;
inline constexpr uint16_t fourth_text = 3;  // also the title text of GETWINDOWHANDLE
inline constexpr uint16_t environment = 4;
inline constexpr uint16_t process_id = 7;   // also SENDMSG's third value
inline constexpr uint16_t window = 9;
inline constexpr uint16_t saved_exit_code = 11;
inline constexpr uint16_t exit_code = 12;
inline constexpr uint16_t message_parameter = 13;
inline constexpr uint16_t data_pointer = 14;
inline constexpr uint16_t data_size = 15;
inline constexpr uint16_t read_handle = 16;
inline constexpr uint16_t write_handle = 17;
inline constexpr uint16_t thread_argument = 19;
inline constexpr uint16_t count = 22;
}  // namespace slot

// The 23 entries, in the order of the library's entry-name list, each with
// its descriptor. Entries with equal parameter lists share one descriptor
// (the same address).
std::span<const rts::EntryDeclaration> entry_declarations();

// The descriptor of the named entry, or null when the library has no such
// entry.
const uint8_t* descriptor_of(std::string_view entry);

// All descriptors as they lie in memory, one after another.
std::span<const uint8_t> descriptor_table();

}  // namespace routines
