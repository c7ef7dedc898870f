// The entry registry: the table of named entries an executable hands to the
// run-time once at start-up, and the program records that go with it.
//
// Record layout: kind (1 byte: 0x20 code, 0x40 data), address (pointer-wide,
// native byte order), name with a leading underscore ended by NUL. A record
// of kind 0 ends the table. A name may carry a decoration, an at sign and the
// argument bytes ("_W32ENUM@12"); it is found by its undecorated name too.
#pragma once

#include <rts/program.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace rts {

namespace entry_kind {
inline constexpr uint8_t end = 0x00;
inline constexpr uint8_t code = 0x20;
inline constexpr uint8_t data = 0x40;
}  // namespace entry_kind

// Builds a registry table record by record.
class RegistryWriter {
public:
    // `name` is the registered name, leading underscore included.
    RegistryWriter& add(uint8_t kind, const void* address, std::string_view name);
    // The table, ended by a record of kind 0.
    const std::vector<uint8_t>& finish();

private:
    std::vector<uint8_t> bytes_;
    bool finished_ = false;
};

// Hands the registry table and the executable's program records to the
// run-time. Call once at start-up, before any program's storage is set up;
// the table and the records must live for the rest of the process. Returns
// false (and changes nothing) when called a second time or when the table is
// malformed.
bool hand_over_registry(const uint8_t* table, std::span<ProgramRecord* const> programs);

// Sets up the storage of every program handed over, as its first call
// would: spaces, then its initial values. A process that forks children
// which each would do it (a launch server) does it once for them all.
void set_up_program_storage();

}  // namespace rts
