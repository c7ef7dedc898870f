// The marked command tail and the length of the tail's text.
#include <launcher/tail.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace launcher {
namespace {

using Tail = std::array<char, tail_size>;

// The text must fit into tail_size characters; the copy does not check.
Tail tail(std::string_view text, char pad) {
    Tail t;
    t.fill(pad);
    std::copy(text.begin(), text.end(), t.begin());
    return t;
}

// The question marks show up in the result wherever build_marked_tail leaves a position unwritten.
std::string marked(const Tail& request) {
    Tail out;
    out.fill('?');
    build_marked_tail(out, request);
    return std::string(out.data(), out.size());
}

// Ten characters: a space, eight letters and the byte 0x7f.
const std::string marker = " VELKHALL\x7f";

// Leading spaces are dropped before the first word, and an empty tail becomes the marker alone.
// What remains of the field is filled with the padding the request itself used.
TEST(MarkedTail, MarkerFollowsTheFirstWord) {
    struct Case {
        std::string request;
        char pad;
        std::string expected;  // padded with `expected_pad` to the field's end
        char expected_pad;
    } cases[] = {
        {"prog x", '\0', "prog" + marker + " x", '\0'},
        {"", '\0', marker, '\0'},
        {"", ' ', marker, ' '},
        {"   a b", ' ', "a" + marker + " b", ' '},
        {"word", ' ', "word" + marker, ' '},
    };
    for (const Case& c : cases) {
        std::string want = c.expected;
        want.resize(tail_size, c.expected_pad);
        EXPECT_EQ(marked(tail(c.request, c.pad)), want) << c.request;
    }
}

// The request fills the field, so the ten characters of the marker push the last ten "x" out.
TEST(MarkedTail, TailWithoutRoomIsCutAtTheFieldsEnd) {
    const std::string request = "w " + std::string(tail_size - 2, 'x');
    const std::string want = ("w" + marker + " " + std::string(tail_size, 'x')).substr(0, tail_size);
    EXPECT_EQ(marked(tail(request, ' ')), want);
}

// Word and marker together fill the field exactly, 758 + 10 = 768 characters, so no padding is
// expected.
TEST(MarkedTail, LongestFirstWordStillGetsTheMarker) {
    const std::string word(longest_marked_word, 'w');
    EXPECT_EQ(marked(tail(word, ' ')), word + marker);
}

// One character more and the marker no longer fits. The function reports false, yet still has to
// fill `out` with the unchanged request.
TEST(MarkedTail, LongerFirstWordIsKeptWholeWithoutMarker) {
    const Tail request = tail(std::string(longest_marked_word + 1, 'w') + " arg", '\0');
    Tail out;
    EXPECT_FALSE(build_marked_tail(out, request));
    EXPECT_EQ(out, request);
}

// Only a NUL ends the text. Spaces used as padding count as part of it, so "prog" padded with
// spaces is as long as the field.
TEST(TailText, EndsAtFirstNulOrTheFieldsEnd) {
    EXPECT_EQ(tail_text_length(tail("prog x", '\0')), 6u);
    EXPECT_EQ(tail_text_length(tail("", '\0')), 0u);
    EXPECT_EQ(tail_text_length(tail("prog", ' ')), tail_size);
}

}  // namespace
}  // namespace launcher
