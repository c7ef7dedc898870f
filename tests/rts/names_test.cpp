// Program names as cobc writes them into entry names, and the entry names a
// program file is searched for.
#include "names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CobolEntryName, EncodedAsCobcEncodesAProgramId) {
    const std::pair<std::string, std::string> cases[] = {
        {"hello", "hello"},
        {"main-prog", "main__prog"},
        {"1st", "_1st"},
        {"9-lives", "_9__lives"},
        {"a.b", "a_2Eb"},
        {"caf\xC3\xA9-1", "caf_C3_A9__1"},
        {"under_score", "under_score"},
        {"", ""},
    };
    for (const auto& [program_id, entry] : cases)
        EXPECT_EQ(rts::cobol_entry_name(program_id), entry) << program_id;
}

TEST(ProgramEntryNames, WrittenUpperLowerThenEachEncodedEachOnce) {
    EXPECT_EQ(rts::program_entry_names("Main-Prog"),
              (std::vector<std::string>{"Main-Prog", "MAIN-PROG", "main-prog", "Main__Prog",
                                        "MAIN__PROG", "main__prog"}));
    EXPECT_EQ(rts::program_entry_names("prog"), (std::vector<std::string>{"prog", "PROG"}));
    // Bytes beyond ASCII have no case here, as in cobc's encoding.
    EXPECT_EQ(rts::program_entry_names("\xC3\xA9"),
              (std::vector<std::string>{"\xC3\xA9", "_C3_A9"}));
}

}  // namespace
