// The executable's entry registry: every record in order with its kind and
// name, and the run-time finding each entry by its name once handed over.
#include <routines/entries.h>
#include <startup/registry.h>

#include <rts/registry.h>
#include <rts/rts.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One table entry in decoded form. The name is copied out; the address still points at the entry
// itself.
struct Record {
    uint8_t kind;
    const void* address;
    std::string name;
};

// Walks the packed table: a kind byte, an address, then a name ended by a NUL, with no padding
// between them. The walk stops at the end kind.
std::vector<Record> records() {
    const std::span<const uint8_t> table = startup::executable_registry_table();
    std::vector<Record> out;
    size_t at = 0;
    // The size check comes first, so a table without its end record stops the loop instead of
    // being read beyond its end. The check after the loop then fails.
    while (at < table.size() && table[at] != rts::entry_kind::end) {
        Record r{table[at], nullptr, {}};
        // Copied bytewise because the address follows a single byte and need not be aligned for a
        // pointer.
        std::memcpy(&r.address, table.data() + at + 1, sizeof r.address);
        r.name = reinterpret_cast<const char*>(table.data() + at + 1 + sizeof r.address);
        // Kind, address, name and the name's NUL. With 8-byte pointers "_WEXEC" takes 1 + 8 + 6 +
        // 1 = 16 bytes.
        at += 1 + sizeof r.address + r.name.size() + 1;
        out.push_back(r);
    }
    // `at` rests on the end record here, so exactly one byte may remain. Extra bytes after it fail
    // the check as well.
    EXPECT_EQ(at + 1, table.size()) << "one record of kind 0 ends the table";
    return out;
}

// The entries have different signatures, and a function pointer does not turn into a `const void*`
// by itself. The template takes any of them and makes the addresses comparable.
template <class F>
const void* code(F* entry) {
    return reinterpret_cast<const void*>(entry);
}

// The order of `want` is part of the check, so a new entry has to be added here at its place in
// the table. The one record of kind 0x40 has no address to compare with and is given a null
// pointer.
TEST(Registry, EveryEntryInOrderWithItsNameAndAddress) {
    const std::vector<Record> want = {
        {0x20, code(&WEXEC), "_WEXEC"},
        {0x40, nullptr, "_QUENDAR_ENTRIES"},
        {0x20, code(&WEXEC2), "_WEXEC2"},
        {0x20, code(&SetStartupInfo), "_SetStartupInfo"},
        {0x20, code(&W32RTNS), "_W32RTNS"},
        {0x20, code(&STARTTHREAD), "_STARTTHREAD"},
        {0x20, code(&AGETLASTRETURNCODEFROMWAITCH), "_AGETLASTRETURNCODEFROMWAITCH"},
        {0x20, code(&WAITEXE), "_WAITEXE"},
        {0x20, code(&VKSTARTEXE), "_VKSTARTEXE"},
        {0x20, code(&SINGLEXE), "_SINGLEXE"},
        {0x20, code(&SPAWNEXE), "_SPAWNEXE"},
        {0x20, code(&SWITCHPROGRAM), "_SWITCHPROGRAM"},
        {0x20, code(&GETPROCESSID), "_GETPROCESSID"},
        {0x20, code(&GETWINDOWHANDLE), "_GETWINDOWHANDLE"},
        {0x20, code(&SENDMSG), "_SENDMSG"},
        {0x20, code(&ALLOCSHAREDMEM), "_ALLOCSHAREDMEM"},
        {0x20, code(&READSHAREDMEM), "_READSHAREDMEM"},
        {0x20, code(&WRITESHAREDMEM), "_WRITESHAREDMEM"},
        {0x20, code(&FREESHAREDMEM), "_FREESHAREDMEM"},
        {0x20, code(&REGAINSHAREDMEM), "_REGAINSHAREDMEM"},
        {0x20, code(&RELINQUISHSHAREDMEM), "_RELINQUISHSHAREDMEM"},
        {0x20, code(&WAITSHAREDMEM), "_WAITSHAREDMEM"},
        {0x20, code(&CLEARSHAREDMEM), "_CLEARSHAREDMEM"},
        {0x20, code(&FINISHSHAREDMEM), "_FINISHSHAREDMEM"},
        {0x20, code(&STOPSESSIONS), "_STOPSESSIONS"},
        {0x20, code(&VKEXESTATUS), "_VKEXESTATUS"},
        {0x20, code(&VKGETENV), "_VKGETENV"},
        {0x20, code(&W32ENUM), "_W32ENUM@12"},
        {0x20, code(&VelkEnumProc2), "_VelkEnumProc2@8"},
        {0x20, code(&VelkEnumProc), "_VelkEnumProc@8"},
    };
    const std::vector<Record> got = records();
    // Fatal, because the loop below indexes `got` by the size of `want`.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name) << i;
        EXPECT_EQ(got[i].kind, want[i].kind) << want[i].name;
        // The 0x40 record is data: its address only has to be set, while the other records must
        // point at the very function named.
        if (want[i].kind == 0x20) EXPECT_EQ(got[i].address, want[i].address) << want[i].name;
        else EXPECT_NE(got[i].address, nullptr) << want[i].name;
    }
}

// Programs name the entries without the underscore, and the decorated ones
// with or without their decoration; the data item is no entry.
TEST(Registry, RunTimeFindsEveryEntryByName) {
    // The lookups below depend on this call, so the test ends here if it fails.
    ASSERT_TRUE(startup::hand_over_executable_registry());
    for (const Record& r : records()) {
        // Drops the leading underscore, which the table has and callers leave out: "_WAITEXE" is
        // looked up as "WAITEXE".
        const std::string name = r.name.substr(1);
        const void* found = rts::entry_address(name.data(), name.size());
        // The data record has to stay hidden from the lookup although it stands in the same table.
        if (r.kind == 0x40) {
            EXPECT_EQ(found, nullptr) << name;
            continue;
        }
        EXPECT_EQ(found, r.address) << name;
        // "W32ENUM@12" is tried again as "W32ENUM". A name without "@" gives npos, so the whole
        // name is simply looked up a second time.
        const std::string plain = name.substr(0, name.find('@'));
        EXPECT_EQ(rts::entry_address(plain.data(), plain.size()), r.address) << plain;
    }
    // A decoration may be left out but not be wrong: the entry is registered with @12, so @8 finds
    // nothing.
    EXPECT_EQ(rts::entry_address("W32ENUM@8", 9), nullptr);
}

}  // namespace
