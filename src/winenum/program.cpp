// W32ENUM's program record, its parameter descriptors and its first-call
// initialisation.
#include <winenum/program.h>

#include <routines/entries.h>
#include <rts/rts.h>

namespace winenum {
namespace {

// W32ENUM: target process id, title text (40 bytes), compare length, all by
// reference, in consecutive slots from 0.
alignas(4) constexpr uint8_t criteria_descriptor[] = {
    rts::descriptor_flag::consecutive_slots, 3, 0, 0,
    4, 0, 0, 0, rts::kind::native_integer, rts::passing::by_reference, 9, 0x14,
    40, 0, 0, 0, rts::kind::text, rts::passing::by_reference, 0, 0,
    4, 0, 0, 0, rts::kind::native_integer, rts::passing::by_reference, 9, 0x14,
};
static_assert(sizeof(criteria_descriptor) == 4 + 3 * sizeof(rts::Element));

// The callbacks: a window handle and the lParam (the found window field's
// address, pointer-wide), both by value. Two spaces bring the elements to a
// 4-byte boundary.
alignas(4) constexpr uint8_t callback_descriptor[] = {
    rts::descriptor_flag::consecutive_slots | rts::descriptor_flag::has_by_value, 2, 0, 0,
    4, 0, 0, 0, rts::kind::native_integer, rts::passing::by_value, 9, 0x14,
    sizeof(win32::LPARAM), 0, 0, 0, rts::kind::pointer,
    rts::passing::by_value | rts::passing::pointer, 0, 0,
};
static_assert(sizeof(callback_descriptor) == 4 + 2 * sizeof(rts::Element));

constexpr rts::EntryDeclaration entries[] = {
    {"W32ENUM", criteria_descriptor},
    {"VelkEnumProc", callback_descriptor},
    {"VelkEnumProc2", callback_descriptor},
};

// Nothing here cancels: the cancel entry returns its return code, 0, and
// resets nothing.
int32_t cancel() {
    enter();
    return 0;
}

rts::Program<Storage>& record() {
    static rts::Program<Storage> r("W32ENUM", entries, &cancel);
    return r;
}

}  // namespace

rts::ProgramRecord& program() { return record(); }

Storage& enter() {
    Storage& s = record().data();
    rts::first_call(record(), s.initialised_marker, initialised, [] {});
    return s;
}

}  // namespace winenum
