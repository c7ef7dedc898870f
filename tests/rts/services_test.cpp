// Run-time services: memory, digits, entry look-up, the command line.
#include "fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// The limit is the value, not the number of digits: ten digits pass up to 4294967295, and one more
// gives nullopt instead of wrapping to 0. Empty text is no number either.
TEST(Services, DigitsToNumber) {
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
    } cases[] = {
        {"00000000", 0u},       {"00001234", 1234u},      {"99999999", 99999999u},
        {"0000000001", 1u},     {"4294967295", UINT32_MAX}, {"4294967296", std::nullopt},
        {"", std::nullopt},     {"12 4", std::nullopt},   {"-1", std::nullopt},
        {"0000012a", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(rts::digits_to_number(c.text), c.value) << c.text;
}

TEST(Services, AllocMem) {
    void* p = reinterpret_cast<void*>(1);
    ASSERT_EQ(rts::CBL_ALLOC_MEM(&p, 2100, 0), 0);
    ASSERT_NE(p, nullptr);
    // Writes to the whole block, so that all 2100 bytes must be usable; the caller then releases
    // it with std::free.
    std::memset(p, 'x', 2100);
    std::free(p);
    // p still holds the freed address, so the null found next shows that a failed request clears
    // it.
    EXPECT_NE(rts::CBL_ALLOC_MEM(&p, -1, 0), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(rts::CBL_ALLOC_MEM(nullptr, 8, 0), 0);
}

TEST(Services, EntryAddressOfCodeOnly) {
    rts_test::ensure_registry();
    EXPECT_NE(rts::entry_address("decorated   ", 12), nullptr);
    // Trailing spaces are padding, and the name with or without its @8 leads to the same address.
    EXPECT_EQ(rts::entry_address("decorated   ", 12), rts::entry_address("decorated@8", 11));
    EXPECT_EQ(rts::entry_address("rts_data", 8), nullptr);
    EXPECT_EQ(rts::entry_address("            ", 12), nullptr);
    EXPECT_EQ(rts::entry_address("wctrlthread ", 12), nullptr);
}

TEST(Services, CommandLineSetAndRead) {
    const char text[] = "alpha  beta\x7f";
    rts::set_command_line(text, sizeof text - 1);
    EXPECT_EQ(rts::command_line(), "alpha  beta\x7f");
    // The 12 characters are followed by 4 spaces and no terminating NUL.
    char field[16];
    rts::read_command_line(field, sizeof field);
    EXPECT_EQ(std::string(field, sizeof field), "alpha  beta\x7f    ");
    // A field that is too short takes the first 5 characters, again without a NUL.
    char narrow[5];
    rts::read_command_line(narrow, sizeof narrow);
    EXPECT_EQ(std::string(narrow, sizeof narrow), "alpha");
    rts::set_command_line(nullptr, 0);
    EXPECT_EQ(rts::command_line(), "");
}

}  // namespace
