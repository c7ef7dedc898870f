// The routine library's parameter list descriptors, byte for byte, and the
// sharing of descriptors between entries with equal lists.
#include <routines/descriptors.h>

#include <rts/descriptor.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace routines {
namespace {

// Elements: width (4, little-endian), kind, passing, digits, scale.
const std::string text = "01000000 19000000";
const std::string native = "04000000 0d000914";
// Differs from native in the passing byte alone: 0x80 marks a parameter passed by value. The same
// bit turns the pointer's 0x40 into 0xc0.
const std::string native_value = "04000000 0d800914";
// Same width, digits and scale as native; the kind byte is what tells the two apart.
const std::string big_endian = "04000000 00000914";
const std::string pointer = "08000000 1f400000";
const std::string pointer_value = "08000000 1fc00000";
const std::string numeric_text = "08000000 18000814";
// Ends in a space so that a further element can be appended directly; the spaces are dropped
// before comparing.
const std::string launch_texts = text + " " + text + " " + text + " " + text + " ";

std::string hex(const uint8_t* bytes, size_t n) {
    std::string out;
    // Two digits and the terminating null that snprintf writes.
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

std::string without_spaces(std::string s) {
    std::erase(s, ' ');
    return s;
}

struct Case {
    const char* entry;
    // Flags and count take a byte each and a slot two, low byte first. Padding of 2020 brings the
    // header to a multiple of 4: WAITEXE has 2 + 6 * 2 = 14 bytes and gets two more, while
    // STARTTHREAD has 2 + 2 = 4 and gets none. With flag 02 a single slot is stored, the first
    // one.
    std::string bytes;  // hex; header (flags, count, slots, padding) then elements
};

// Must stay in the order of entry_declarations, since the test pairs the two lists by index.
const Case cases[] = {
    {"W32RTNS", "0000 2020"},
    {"STARTTHREAD", "0001 1300 " + numeric_text},
    {"AGETLASTRETURNCODEFROMWAITCH", "0001 0b00 " + native},
    {"WAITEXE", "0006 0000 0100 0200 0300 0400 0c00 2020 " + launch_texts + pointer + big_endian},
    {"VKSTARTEXE", "0006 0000 0100 0200 0300 0400 0700 2020 " + launch_texts + pointer + native},
    {"SINGLEXE", "0006 0000 0100 0200 0300 0400 0700 2020 " + launch_texts + pointer + native},
    {"SPAWNEXE", "0205 0000 " + launch_texts + pointer},
    {"SWITCHPROGRAM", "0001 0700 " + native},
    {"GETPROCESSID", "0001 0700 " + native},
    {"GETWINDOWHANDLE", "0003 0700 0300 0900 " + native + text + native},
    {"SENDMSG", "0403 0900 0d00 0700 " + native_value + native_value + native_value},
    {"ALLOCSHAREDMEM", "0404 1000 1100 0e00 0f00 2020 " + native + native + pointer + native_value},
    {"READSHAREDMEM", "0403 1000 1100 0e00 " + native_value + native + pointer},
    {"WRITESHAREDMEM", "0402 1100 0e00 2020 " + native_value + pointer_value},
    {"FREESHAREDMEM", "0401 1000 " + native_value},
    {"REGAINSHAREDMEM", "0403 1000 1100 0e00 " + native_value + native + pointer},
    {"RELINQUISHSHAREDMEM", "0401 1000 " + native_value},
    {"WAITSHAREDMEM", "0401 1000 " + native_value},
    {"CLEARSHAREDMEM", "0401 1000 " + native_value},
    {"FINISHSHAREDMEM", "0403 1000 1100 0e00 " + native_value + native_value + pointer_value},
    {"STOPSESSIONS", "0000 2020"},
    {"VKEXESTATUS", "0000 2020"},
    {"VKGETENV", "0000 2020"},
};

TEST(Descriptors, EveryEntryInListOrderWithItsBytes) {
    const auto declarations = entry_declarations();
    // An ASSERT, because the loop indexes cases by the declarations' position and would run past
    // the end if there were more of them.
    ASSERT_EQ(declarations.size(), std::size(cases));
    for (size_t i = 0; i < declarations.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_STREQ(declarations[i].name, c.entry);
        const std::string want = without_spaces(c.bytes);
        // The expected text sets how many bytes are read, two digits to a byte: WAITEXE's 16
        // header bytes and six elements of 8 make 64 bytes. Anything after them is not compared.
        EXPECT_EQ(hex(declarations[i].descriptor, want.size() / 2), want) << c.entry;
        // The padding aligns the elements relative to the start, so their 4-byte widths are
        // aligned only if the descriptor itself is.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(declarations[i].descriptor) % 4, 0u) << c.entry;
    }
}

TEST(Descriptors, EqualListsShareOneDescriptor) {
    const std::vector<std::vector<const char*>> groups = {
        {"W32RTNS", "STOPSESSIONS", "VKEXESTATUS", "VKGETENV"},
        {"VKSTARTEXE", "SINGLEXE"},
        {"SWITCHPROGRAM", "GETPROCESSID"},
        {"READSHAREDMEM", "REGAINSHAREDMEM"},
        {"FREESHAREDMEM", "RELINQUISHSHAREDMEM", "WAITSHAREDMEM", "CLEARSHAREDMEM"},
    };
    // Compares addresses, not contents: equal bytes stored twice would fail.
    for (const auto& group : groups)
        for (const char* entry : group) EXPECT_EQ(descriptor_of(entry), descriptor_of(group[0])) << entry;
    std::set<const uint8_t*> distinct;
    for (const rts::EntryDeclaration& d : entry_declarations()) distinct.insert(d.descriptor);
    // A group of n entries uses one address and so saves n - 1. The groups of 4, 2, 2, 2 and 4
    // save 9 of the 23 entries, which leaves 14 distinct descriptors.
    EXPECT_EQ(distinct.size(), std::size(cases) - (3 + 1 + 1 + 1 + 3));
    EXPECT_EQ(descriptor_of("NOSUCHENTRY"), nullptr);
}

// The run-time reads the same bytes back: one flag 0x02 (SPAWNEXE, slots 0
// to 4) and flag 0x04 exactly where a parameter is passed by value.
TEST(Descriptors, RunTimeReadsThemBack) {
    for (const rts::EntryDeclaration& d : entry_declarations()) {
        const auto read = rts::read_descriptor(d.descriptor);
        ASSERT_TRUE(read.has_value()) << d.name;
        const bool spawn = std::string_view(d.name) == "SPAWNEXE";
        // Compared with spawn in both directions, so a flag set on another entry fails just as a
        // missing one does.
        EXPECT_EQ((read->flags & rts::descriptor_flag::consecutive_slots) != 0, spawn) << d.name;
        bool any_by_value = false;
        // Gathered from the elements, independently of the header flag it is checked against; an
        // entry without parameters leaves it false.
        for (size_t i = 0; i < read->count; ++i) any_by_value |= read->by_value(i);
        EXPECT_EQ((read->flags & rts::descriptor_flag::has_by_value) != 0, any_by_value) << d.name;
        if (spawn) {
            ASSERT_EQ(read->count, 5);
            // The descriptor stores just slot 0, so slots 1 to 4 have to be worked out by the
            // reader from the flag.
            for (size_t i = 0; i < 5; ++i) EXPECT_EQ(read->slot(i), i);
        }
    }
}

}  // namespace
}  // namespace routines
