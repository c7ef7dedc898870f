// The DIRECT sequence of a tool run, recorded in-process: codes, order and
// every significant byte of each buffer.
#include <toolrun/directive_feed.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace toolrun {
namespace {

// One recorded DIRECT call: its code and the whole buffer at that moment.
struct Recorded {
    uint8_t code;
    std::string buffer;
};

// An expected call: for code 6 the word (padding is checked too), for code
// 14 the text before the ending DEL; nothing for codes 1 and 2.
struct Expected {
    uint8_t code;
    std::string text;
};

std::vector<Recorded> feed(DirectiveState& state, const std::string& tail_field) {
    // Exactly 768 bytes on the heap, so a read past the field is caught by
    // the address sanitizer.
    EXPECT_EQ(tail_field.size(), tail_width);
    auto tail = std::make_unique<char[]>(tail_width);
    std::memcpy(tail.get(), tail_field.data(), tail_width);
    std::vector<Recorded> calls;
    feed_directives(state, tail.get(), [&](DirectiveState& s) {
        calls.push_back({s.function_code, std::string(s.buffer, buffer_width)});
    });
    return calls;
}

DirectiveState fresh_state() {
    DirectiveState state;
    std::memset(&state, ' ', sizeof state);
    return state;
}

// A 768-byte field: `text`, then `fill` to the end.
std::string field(const std::string& text, char fill = '\0') {
    return text + std::string(tail_width - text.size(), fill);
}

// Characters that are never spaces, NUL or DEL, each different from its
// neighbours, so a misplaced cut shows.
std::string pattern(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('!' + 1 + i % 90);
    return s;
}

const std::string defaults(default_directives);
const std::string D(1, del);

void expect_calls(const std::vector<Recorded>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i + 1));
        EXPECT_EQ(got[i].code, want[i].code);
        if (want[i].code == function_code::first_word) {
            std::string padded = want[i].text.substr(0, buffer_width);
            padded.resize(buffer_width, ' ');
            EXPECT_EQ(got[i].buffer, padded);
        } else if (want[i].code == function_code::directive_text) {
            const size_t end = got[i].buffer.find(del);
            ASSERT_NE(end, std::string::npos) << "piece without its ending DEL";
            EXPECT_EQ(got[i].buffer.substr(0, end), want[i].text);
        }
    }
}

struct Case {
    const char* name;
    std::string tail;
    std::vector<Expected> calls;
};

std::vector<Case> cases() {
    const std::string rest600 = pattern(600);
    const std::string rest255 = pattern(255);
    const std::string word300 = pattern(300);
    const std::string word767 = pattern(767);
    const std::string spaces(254, ' ');
    return {
        {"empty tail", field(""), {{1, ""}, {14, defaults}, {2, ""}}},
        {"first word alone", field("a.cbl"), {{1, ""}, {6, "a.cbl"}, {14, defaults}, {2, ""}}},
        {"leading space: the word travels in the first piece", field("  a.cbl x"),
         {{1, ""}, {14, defaults}, {14, "a.cbl x"}, {2, ""}}},
        {"768 spaces without NUL: the skip stops at 255", field("", ' '),
         {{1, ""}, {14, defaults}, {14, spaces}, {14, spaces}, {14, std::string(6, ' ')}, {2, ""}}},
        {"marker tail: its DEL arrives as a space", field("a.cbl VELKHALL" + D + " x y"),
         {{1, ""}, {6, "a.cbl"}, {14, defaults}, {14, "VELKHALL  x y"}, {2, ""}}},
        {"600 characters: the 255th opens the next piece", field("w " + rest600),
         {{1, ""}, {6, "w"}, {14, defaults}, {14, rest600.substr(0, 254)},
          {14, rest600.substr(254, 254)}, {14, rest600.substr(508)}, {2, ""}}},
        {"exactly 255 characters", field("w " + rest255),
         {{1, ""}, {6, "w"}, {14, defaults}, {14, rest255.substr(0, 254)},
          {14, rest255.substr(254)}, {2, ""}}},
        {"first word of 300 cut to 265", field(word300), {{1, ""}, {6, word300}, {14, defaults}, {2, ""}}},
        {"DEL bytes inside the tail arrive as spaces", field("w a" + D + "b c" + D),
         {{1, ""}, {6, "w"}, {14, defaults}, {14, "a b c "}, {2, ""}}},
        {"first word of 767 without NUL: the 768th byte is the rest", word767 + "x",
         {{1, ""}, {6, word767}, {14, defaults}, {14, "x"}, {2, ""}}},
        {"first word of 767 ended by NUL", field(word767),
         {{1, ""}, {6, word767}, {14, defaults}, {2, ""}}},
        {"no skip beyond position 255", field(word300 + "   x"),
         {{1, ""}, {6, word300}, {14, defaults}, {14, "   x"}, {2, ""}}},
        // A piece of one character and DEL bytes only would restart where it
        // started: it is cut at full length instead, and nothing is lost.
        {"DEL run after one character ends", field("w a" + std::string(300, del) + "b"),
         {{1, ""}, {6, "w"}, {14, defaults}, {14, "a" + std::string(253, ' ')},
          {14, std::string(47, ' ') + "b"}, {2, ""}}},
        {"tail of DEL bytes only ends", field("w " + std::string(600, del)),
         {{1, ""}, {6, "w"}, {14, defaults}, {14, spaces}, {14, spaces},
          {14, std::string(92, ' ')}, {2, ""}}},
        {"768 DEL bytes without NUL end", std::string(tail_width, del),
         {{1, ""}, {6, std::string(265, del)}, {14, defaults}, {14, " "}, {2, ""}}},
    };
}

TEST(ToolrunDirectiveFeed, CasesGiveTheirCallsInOrder) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        DirectiveState state = fresh_state();
        expect_calls(feed(state, c.tail), c.calls);
    }
}

TEST(ToolrunDirectiveFeed, DefaultsFillTheWholeBuffer) {
    DirectiveState state = fresh_state();
    const auto calls = feed(state, field(""));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].buffer, defaults + D + std::string(buffer_width - 57, ' '));
}

// The buffer is never cleared: the opening call of a run sees what the last
// run left, and the closing call sees the last text sent.
TEST(ToolrunDirectiveFeed, BufferCarriesOverBetweenCallsAndRuns) {
    DirectiveState state = fresh_state();
    const auto first = feed(state, field("a.cbl x"));
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first.front().buffer, std::string(buffer_width, ' '));
    EXPECT_EQ(first.back().buffer, first[3].buffer);

    const auto second = feed(state, field(""));
    EXPECT_EQ(second.front().buffer, first.back().buffer);
}

}  // namespace
}  // namespace toolrun
