// Calls of registered entries: look-up by name, descriptor checks, results,
// names from fields, and a missing entry with and without the not-found option.
#include "fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using rts_test::ensure_registry;

class RegisteredCall : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ensure_registry();
    }
};

TEST_F(RegisteredCall, EntryRunsWithItsArgumentsAndResult) {
    static rts::CallSite site("checked_entry");
    int32_t out = 0;
    rts::CallResult r = rts::call(site, {rts::integer_by_reference(&out), rts::by_value(-5)});
    EXPECT_TRUE(r.ran);
    EXPECT_EQ(r.value, -4);
    EXPECT_EQ(out, -5);
    // The program's storage was set up before its entry ran, exactly once.
    EXPECT_TRUE(rts_test::counting_program().is_set_up());
    EXPECT_EQ(rts_test::set_ups(), 1);
    rts::call(site, {rts::integer_by_reference(&out), rts::by_value(9)});
    EXPECT_EQ(out, 9);
    EXPECT_EQ(rts_test::set_ups(), 1);
}

TEST_F(RegisteredCall, DecoratedNameAnswersToBothForms) {
    for (const char* name : {"decorated", "decorated@8"}) {
        rts::CallResult r = rts::call_field(name, std::strlen(name));
        EXPECT_TRUE(r.ran) << name;
        EXPECT_EQ(r.value, 8) << name;
    }
}

TEST_F(RegisteredCall, SixteenPointerWideArgumentsArriveWhole) {
    rts::Argument args[16];
    intptr_t expected = 0;
    for (int i = 0; i < 16; ++i) {
        args[i] = rts::pointer_by_value(reinterpret_cast<void*>(intptr_t{1} << (i + 30)));
        expected += intptr_t{1} << (i + 30);
    }
    static rts::CallSite site("plain");
    rts::CallResult r = rts::call(site, args);
    EXPECT_EQ(r.raw, expected);
    EXPECT_EQ(r.value, static_cast<int32_t>(expected));
}

TEST_F(RegisteredCall, FieldNameEndsAtTheFirstSpaceOrTheFieldEnd) {
    char padded[260];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, "decorated", 9);
    EXPECT_EQ(rts::call_field(padded, sizeof padded).value, 8);
    // Without a space the whole width is the name: "decorated@8" cut to 9.
    EXPECT_EQ(rts::call_field("decorated@8", 9).value, 8);
}

TEST_F(RegisteredCall, BadNamesAreMissingUnderTheNotFoundOption) {
    char spaces[260];
    std::memset(spaces, ' ', sizeof spaces);
    const std::string with_nul("plain\0x", 7);
    struct Case {
        const char* field;
        size_t width;
    } cases[] = {
        {spaces, sizeof spaces},                   // no name at all
        {with_nul.data(), with_nul.size()},        // a NUL inside must not cut the name to "plain"
        {"rts_data", 8},                           // data, not code
        {"no_such_entry_anywhere", 22},
    };
    for (const Case& c : cases) {
        rts::CallResult r = rts::call_field(c.field, c.width, {}, rts::OnMissing::ignore);
        EXPECT_FALSE(r.ran) << std::string(c.field, c.width);
    }
}

TEST_F(RegisteredCall, MissingTargetWithoutTheOptionEndsTheRunNamingIt) {
    EXPECT_EXIT(rts::call_field("no_such_entry_anywhere", 22),
                ::testing::ExitedWithCode(rts::run_time_error_exit_code),
                "^run-time error: cannot call \"no_such_entry_anywhere\": not found[^\n]*\n$");
    std::string with_nul("bad\0name", 8);
    EXPECT_EXIT(rts::call_field(with_nul.data(), with_nul.size()),
                ::testing::ExitedWithCode(rts::run_time_error_exit_code),
                "cannot call \"bad\\\\x00name\": the name holds a NUL byte");
    std::string spaces(260, ' ');
    EXPECT_EXIT(rts::call_field(spaces.data(), spaces.size()),
                ::testing::ExitedWithCode(rts::run_time_error_exit_code),
                "^run-time error: cannot call \"\": no name given\n$");
}

// Calls that do not fit the descriptor are refused before the entry runs,
// also under the not-found option: the target exists, the call is wrong.
TEST_F(RegisteredCall, MismatchedListIsRefusedWithoutEnteringTheEntry) {
    int32_t out = 0;
    struct Case {
        std::vector<rts::Argument> args;
        const char* reason;
    } cases[] = {
        // Fewer arguments would leave the entry reading a parameter that is
        // not there.
        {{rts::integer_by_reference(&out)}, "the call passes 1 argument where the entry takes 2"},
        {{}, "the call passes 0 arguments where the entry takes 2"},
        {{rts::integer_by_reference(&out), rts::by_value(1), rts::by_value(2)},
         "the call passes 3 arguments where the entry takes 2"},
        {{rts::by_value(1), rts::by_value(2)},
         "the call passes argument 1 by value where the entry takes it by reference"},
        {{rts::integer_by_reference(&out), rts::integer_by_reference(&out)},
         "the call passes argument 2 by reference where the entry takes it by value"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                static rts::CallSite site("checked_entry");
                int before = rts_test::checked_entries();
                rts::call(site, c.args, rts::OnMissing::ignore);
                std::fprintf(stderr, "returned, entered %d times\n",
                             rts_test::checked_entries() - before);
                std::exit(0);
            },
            ::testing::ExitedWithCode(rts::run_time_error_exit_code),
            std::string("^run-time error: cannot call \"checked_entry\": call refused: ") +
                c.reason + "\n$")
            << c.reason;
    }
    // The refusals did not disturb a call that fits.
    static rts::CallSite site("checked_entry");
    EXPECT_EQ(rts::call(site, {rts::integer_by_reference(&out), rts::by_value(2)}).value, 3);
}

TEST_F(RegisteredCall, MoreArgumentsThanTheCallFacilityCarriesAreRefused) {
    std::vector<rts::Argument> args(17, rts::by_value(1));
    EXPECT_EXIT(rts::call_field("plain", 5, args),
                ::testing::ExitedWithCode(rts::run_time_error_exit_code), "more than 16");
}

}  // namespace
