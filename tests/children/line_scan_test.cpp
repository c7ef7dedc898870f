// The line scanner of the output forwarding, driven as the read loop drives
// it: each write arrives as reads of a chosen size, cut short where the
// buffer has less room.
#include <routines/line_scan.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using routines::line_buffer_size;

// Feeds the writes through the scanner the way the forwarding step reads a
// pipe, each read taking at most `read_size` bytes of what was written, and
// returns the lines it sends.
std::vector<std::string> forward(const std::vector<std::string>& writes,
                                 size_t read_size = routines::read_ahead_size) {
    static uint8_t line[line_buffer_size];
    std::vector<std::string> sent;
    auto send = [&sent](const uint8_t* text, size_t length) {
        EXPECT_LE(length, routines::line_piece_size);
        sent.emplace_back(reinterpret_cast<const char*>(text), length);
    };
    routines::LineState state{};
    for (const std::string& w : writes) {
        size_t done = 0;
        while (done < w.size()) {
            const size_t room = std::min(read_size, line_buffer_size - state.carried);
            const size_t n = std::min(room, w.size() - done);
            std::memcpy(line + state.carried, w.data() + done, n);
            done += n;
            routines::scan_lines(line, state, n, send);
            EXPECT_LE(state.carried, routines::line_piece_size);
        }
    }
    routines::finish_lines(line, state, send);
    return sent;
}

std::string x(size_t n, char c = 'x') { return std::string(n, c); }

struct Case {
    const char* what;
    std::vector<std::string> writes;
    std::vector<std::string> lines;
};

TEST(LineScan, WrittenBytesGiveTheseLines) {
    using namespace std::string_literals;
    const std::vector<Case> cases = {
        {"LF ends a line", {"a\nb\n"}, {"a", "b"}},
        {"a CR before the LF goes with it", {"a\r\nb\n"}, {"a", "b"}},
        {"a lone CR stays in the text", {"a\rb\n"}, {"a\rb"}},
        {"empty lines", {"\n\n"}, {"", ""}},
        {"empty CR LF lines", {"\r\n\r\n"}, {"", ""}},
        {"the last line without an end is sent", {"abc\r\ndef"}, {"abc", "def"}},
        {"CR before CR LF", {"\r\r\n"}, {"\r"}},
        {"a lone CR at the very end", {"a\r"}, {"a\r"}},
        {"CR LF split across two writes", {"abc\r", "\ndef\r\n"}, {"abc", "def"}},
        {"a line cut across three writes", {"ab", "cd", "ef\ng"}, {"abcdef", "g"}},
        {"a 5000-byte line comes in two pieces", {x(5000) + "\n"}, {x(4096), x(904)}},
        {"the same ended by CR LF", {x(5000) + "\r\n"}, {x(4096), x(904)}},
        {"nothing written", {}, {}},
        {"a NUL inside a line is copied", {"a\0b\n"s}, {"a\0b"s}},
        {"a line carried over several reads", {"a\nbb\nccc", "c", "c\nd"}, {"a", "bb", "ccccc", "d"}},
        {"a CR in a piece's last place waits: with its LF it ends the line",
         {x(4095) + "\r", "\nb\r\n"}, {x(4095), "b"}},
        {"the same in one write", {x(4095) + "\r\nb\r\n"}, {x(4095), "b"}},
        {"a CR in a piece's last place without an LF goes out with the piece",
         {x(4095) + "\r", "b\n"}, {x(4095) + "\r", "b"}},
        {"a line of exactly one piece gives one message",
         {x(4096) + "\n", x(4096) + "\r\n", x(4096), "\r", "\n"}, {x(4096), x(4096), x(4096)}},
        {"a line of exactly two pieces gives two", {x(8192) + "\n"}, {x(4096), x(4096)}},
        {"one piece and a CR before a CR LF", {x(4095) + "\r\r\n"}, {x(4095) + "\r"}},
        {"a carried line fills a piece on the next read",
         {"a\n" + x(4000, 'y'), x(200, 'y') + "\n"}, {"a", x(4096, 'y'), x(104, 'y')}},
        {"a long text without any line end", {x(3 * 4096 + 10)}, {x(4096), x(4096), x(4096), x(10)}},
        {"only CR: whole pieces", {x(4097, '\r')}, {x(4096, '\r'), "\r"}},
    };
    for (const size_t read_size : {size_t{1}, size_t{7}, size_t{4096}, routines::read_ahead_size}) {
        for (const Case& c : cases) {
            EXPECT_EQ(forward(c.writes, read_size), c.lines) << c.what << ", reads of " << read_size;
        }
    }
}
TEST(LineScan, ManyShortLinesInOneReadAreEachSent) {
    std::string burst;
    std::vector<std::string> expected;
    for (int i = 0; i < 500; ++i) {
        expected.push_back(std::to_string(i));
        burst += expected.back() + (i % 2 == 0 ? "\n" : "\r\n");
    }
    EXPECT_EQ(forward({burst}), expected);
}

// The lines of the whole output at once, as the rules state them: each LF
// ends a line and takes a CR just before it; a line goes out in pieces of at
// most 4096 bytes, an empty ended line as one empty message; the rest after
// the last LF, when there is any, is the last line.
std::vector<std::string> lines_by_the_rules(const std::vector<std::string>& writes) {
    std::string all;
    for (const std::string& w : writes) all += w;
    std::vector<std::string> sent;
    auto pieces = [&sent](const std::string& text) {
        for (size_t at = 0; at < text.size(); at += routines::line_piece_size)
            sent.push_back(text.substr(at, routines::line_piece_size));
    };
    size_t begin = 0;
    for (size_t lf; (lf = all.find('\n', begin)) != std::string::npos; begin = lf + 1) {
        std::string text = all.substr(begin, lf - begin);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty()) sent.emplace_back();
        pieces(text);
    }
    pieces(all.substr(begin));
    return sent;
}

TEST(LineScan, RandomOutputCutAnywhereGivesTheLinesOfTheRules) {
    // Runs of CR and LF of every kind, lines short and long, writes and
    // reads cut at any place: line ends fall on every position of the
    // scanner's steps, and the messages never depend on how the output was
    // read.
    std::mt19937 random(20261222);
    const std::string alphabet = "\r\n\r\nab\r\rx\n";
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> writes;
        const int count = std::uniform_int_distribution<int>(1, 8)(random);
        const int longest = round % 4 == 0 ? 9000 : 300;
        // Some rounds have line ends so rare that lines run past a piece.
        const unsigned one_in = round % 8 == 0 ? 3000 : 3;
        for (int k = 0; k < count; ++k) {
            std::string w(std::uniform_int_distribution<size_t>(1, longest)(random), 'y');
            for (char& c : w) {
                if (random() % one_in == 0) c = alphabet[random() % alphabet.size()];
            }
            writes.push_back(w);
        }
        const size_t read_size = round % 3 == 0 ? 4096 : round % 3 == 1 ? routines::read_ahead_size : 13;
        ASSERT_EQ(forward(writes, read_size), lines_by_the_rules(writes)) << "round " << round;
    }
}

}  // namespace
