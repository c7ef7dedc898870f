// The launcher's name handling: library list scan, program name, the "LBR"
// rule, the tool table and the KORVA return-code rule.
#include <launcher/names.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace launcher {
namespace {

using Field = std::array<char, name_size>;

// The text must not be longer than name_size: the copy has no bound of its own.
Field field(std::string_view text, char pad = ' ') {
    Field f;
    f.fill(pad);
    std::copy(text.begin(), text.end(), f.begin());
    return f;
}

// Drops trailing spaces only, so a NUL left in the field would show up in the comparison. For a
// field of spaces the search gives npos, and npos + 1 wraps to 0, which yields an empty string.
std::string trimmed(const Field& f) {
    std::string s(f.data(), f.size());
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Each place is a zero-based offset and a length: in "a.lbr   b.lbr" the second name starts at 8
// and is 5 long. The last case puts a name on the field's final position, where no space follows
// to end it.
TEST(LibraryNames, SpacesAloneSeparateNames) {
    struct Case {
        std::string list;
        std::vector<NamePlace> names;
    } cases[] = {
        {"", {}},
        {"a.lbr   b.lbr", {{0, 5}, {8, 5}}},
        {"   one  two    three", {{3, 3}, {8, 3}, {15, 5}}},
        {std::string("x\0y z", 5), {{0, 3}, {4, 1}}},  // NUL belongs to a name
        {std::string(259, ' ') + "z", {{259, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(library_names(field(c.list)), c.names) << c.list;
}

// With no space anywhere, the scan has to stop at the field's end and still report the name.
TEST(LibraryNames, NameFillingTheField) {
    const Field f = field(std::string(name_size, 'n'));
    EXPECT_EQ(library_names(f), (std::vector<NamePlace>{{0, name_size}}));
}

// The explicit length 20 keeps the two leading NULs in the third case; a plain literal would end
// at the first one.
TEST(ProgramName, NulsBecomeSpacesAndLeadingSpacesGo) {
    struct Case {
        std::string field_text;
        char pad;
        std::string name;
    } cases[] = {
        {"  prog.int", '\0', "prog.int"},
        {"PROG", '\0', "PROG"},
        {std::string("\0\0C:\\TOOLS\\KORVA.EXE", 20), ' ', "C:\\TOOLS\\KORVA.EXE"},
        {"   a b", ' ', "a b"},
        {"", '\0', ""},
    };
    for (const Case& c : cases) {
        // Starts with other text, so leftovers of an earlier name would be noticed.
        Field buffer = field("garbage");
        take_program_name(buffer, field(c.field_text, c.pad));
        EXPECT_EQ(trimmed(buffer), c.name) << c.field_text;
    }
}

// A name that begins on the very last position stays there behind its leading spaces. The whole
// buffer is compared, as those spaces are the point.
TEST(ProgramName, OnlyTheLastPositionIsNotMoved) {
    Field buffer{};
    take_program_name(buffer, field(std::string(name_size - 1, ' ') + "z"));
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(name_size - 1, ' ') + "z");
}

// The extension's offset counts from 1, and 0 means there is none. In "PROG.LBR" offset 6 is the
// "L" at index 5, and the dot before it is blanked as well.
TEST(LbrRule, OnlyAnUpperCaseThreeLetterLbrIsDropped) {
    struct Case {
        std::string name;
        uint16_t ext_offset, ext_length;
        std::string after;
    } cases[] = {
        {"PROG.LBR", 6, 3, "PROG"},
        {"DIR/PROG.LBR", 10, 3, "DIR/PROG"},
        {"prog.lbr", 6, 3, "prog.lbr"},
        {"PROG.LBRX", 6, 4, "PROG.LBRX"},
        {"PROG.INT", 6, 3, "PROG.INT"},
        {"PROG", 0, 0, "PROG"},
        {"LBR", 1, 3, "LBR"},  // no dot before it: nothing to blank
    };
    for (const Case& c : cases) {
        Field buffer = field(c.name);
        drop_lbr_extension(buffer, c.ext_offset, c.ext_length);
        EXPECT_EQ(trimmed(buffer), c.after) << c.name;
    }
}

// Offsets count from 1 here too: 10 is the "K" in "C:\TOOLS\KORVA.EXE". The match covers the whole
// length, so neither "KORV" nor "KORVAX" is KORVA, and no match gives an empty name. Offset 258
// with length 5 would run past the 260 characters of the buffer.
TEST(ToolTable, ExactCaseSensitiveMatches) {
    struct Case {
        std::string name;
        uint16_t offset, length;
        std::string_view tool;
    } cases[] = {
        {"C:\\TOOLS\\KORVA.EXE", 10, 5, "KORVA"}, {"BRESSLIN.EXE", 1, 8, "BRESSLIN"},
        {"TRAVOLEN", 1, 8, "TRAVOLEN"},           {"TRAV2", 1, 5, "TRAV2"},
        {"KORVAX", 1, 6, ""},                     {"KORV", 1, 4, ""},
        {"TRAV", 1, 4, ""},                       {"korva", 1, 5, ""},
        {"KORVA", 1, 0, ""},                      {"KORVA", 258, 5, ""},  // outside the buffer
    };
    for (const Case& c : cases)
        EXPECT_EQ(matching_tool(field(c.name), c.offset, c.length), c.tool) << c.name;
}

// The length 8 takes in three spaces after the five letters, and they do not spoil the match.
TEST(ToolTable, BaseNameWithTrailingSpacesCountsAsPadded) {
    EXPECT_EQ(matching_tool(field("KORVA   "), 1, 8), "KORVA");
}

// Codes above 127 are lowered by 128, so 200 becomes 72 and 128 becomes 0. 127 and negative codes
// stay as they are.
TEST(KorvaRule, CodesAbove127LoseTheirOffset) {
    const std::pair<int32_t, int32_t> cases[] = {
        {200, 72}, {128, 0}, {127, 127}, {-1, -1}, {255, 127}, {130, 2}, {0, 0}};
    for (auto [from, to] : cases) EXPECT_EQ(korva_return_code(from), to) << from;
}

}  // namespace
}  // namespace launcher
