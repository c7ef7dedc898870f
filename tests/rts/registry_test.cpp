// The registry hand-over: malformed tables refused, then one hand-over only.
#include <rts/rts.h>

#include <gtest/gtest.h>

namespace {

// The two entries return different numbers, so the value of a call shows which record the registry
// chose.
extern "C" int32_t first_entry() { return 1; }
extern "C" int32_t second_entry() { return 2; }

// One process, in order: what a refused hand-over leaves must not count.
TEST(Registry, MalformedTablesAreRefusedAndOnlyOneHandOverCounts) {
    // The name is well formed here and the kind is not, while the next two tables have a good kind
    // and a bad name: each table has a single reason to be refused.
    const std::vector<uint8_t> bad_kind = rts::RegistryWriter()
                                              .add(0x30, reinterpret_cast<void*>(&first_entry), "_X")
                                              .finish();
    const std::vector<uint8_t> no_underscore =
        rts::RegistryWriter().add(rts::entry_kind::code, reinterpret_cast<void*>(&first_entry), "X")
            .finish();
    // An underscore with nothing after it leaves no name to call.
    const std::vector<uint8_t> empty_name =
        rts::RegistryWriter().add(rts::entry_kind::code, reinterpret_cast<void*>(&first_entry), "_")
            .finish();
    for (const auto* table : {&bad_kind, &no_underscore, &empty_name})
        EXPECT_FALSE(rts::hand_over_registry(table->data(), {}));
    EXPECT_FALSE(rts::hand_over_registry(nullptr, {}));
    // X stood in the refused tables, so a call that does not run shows that nothing of them was
    // kept. OnMissing::ignore lets the test look at the result of a call that finds nothing.
    EXPECT_FALSE(rts::call_field("X", 1, {}, rts::OnMissing::ignore).ran);

    static rts::RegistryWriter good;
    // Both records answer to FIRST, since the leading underscore and the @0 are not needed in a
    // call. The value 1 therefore means the earlier record, and 2 would mean the later one.
    good.add(rts::entry_kind::code, reinterpret_cast<void*>(&first_entry), "_FIRST@0")
        .add(rts::entry_kind::code, reinterpret_cast<void*>(&second_entry), "_FIRST");
    ASSERT_TRUE(rts::hand_over_registry(good.finish().data(), {}));
    EXPECT_EQ(good.finish().back(), rts::entry_kind::end);
    // The first record of a name wins.
    EXPECT_EQ(rts::call_field("FIRST", 5).value, 1);
    EXPECT_EQ(rts::call_field("FIRST@0", 7).value, 1);

    // This table is well formed: it is refused because another has already been accepted, and
    // SECOND stays unknown.
    static rts::RegistryWriter other;
    other.add(rts::entry_kind::code, reinterpret_cast<void*>(&second_entry), "_SECOND");
    EXPECT_FALSE(rts::hand_over_registry(other.finish().data(), {}));
    EXPECT_FALSE(rts::call_field("SECOND", 6, {}, rts::OnMissing::ignore).ran);
}

// A program record whose entry's descriptor is malformed is refused with
// the table.
TEST(Registry, ProgramWithMalformedDescriptorIsRefused) {
    static const uint8_t bad_descriptor[] = {0x01, 0, ' ', ' '};
    static const rts::EntryDeclaration entries[] = {{"ENTRY", bad_descriptor}};
    static rts::ProgramRecord record("P", entries, nullptr, nullptr, 0, nullptr);
    rts::ProgramRecord* programs[] = {&record};
    static rts::RegistryWriter table;
    // The table does hold a code record for the entry that the program declares.
    table.add(rts::entry_kind::code, reinterpret_cast<void*>(&first_entry), "_ENTRY");
    EXPECT_FALSE(rts::hand_over_registry(table.finish().data(), programs));
}

}  // namespace
