// The line scanner of the output forwarding, driven as the read loop drives
// it: each write arrives as one read, cut short where the buffer has less room.
#include <routines/line_scan.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using routines::line_buffer_size;

// Feeds the writes through the scanner the way the forwarding step reads a
// pipe and returns the lines it sends.
std::vector<std::string> forward(const std::vector<std::string>& writes) {
    static uint8_t line[line_buffer_size];
    static uint8_t move[line_buffer_size];
    std::vector<std::string> sent;
    auto send = [&sent](const uint8_t* text, size_t length) {
        sent.emplace_back(reinterpret_cast<const char*>(text), length);
    };
    uint32_t fill = 1;
    for (const std::string& w : writes) {
        size_t done = 0;
        while (done < w.size()) {
            const size_t room = line_buffer_size + 1 - fill;
            const size_t n = std::min(room, w.size() - done);
            std::memcpy(line + fill - 1, w.data() + done, n);
            done += n;
            fill = routines::scan_lines(line, move, fill, static_cast<uint32_t>(n), send);
            EXPECT_GE(fill, 1u);
            EXPECT_LE(fill, line_buffer_size);
        }
    }
    routines::finish_lines(line, fill, send);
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
        {"two lines, the last without an end", {"abc\r\ndef"}, {"abc", "def"}},
        {"empty lines", {"\r\n\r\n"}, {"", ""}},
        {"a lone LF stays in the text", {"abc\n"}, {"abc\n"}},
        {"a lone CR stays in the text", {"a\rb\r\n"}, {"a\rb"}},
        {"CR before CR LF", {"\r\r\n"}, {"\r"}},
        {"CR LF split across two reads", {"abc\r", "\ndef\r\n"}, {"abc", "def"}},
        {"a 5000-byte line comes in two pieces", {x(5000) + "\r\n"}, {x(4096), x(904)}},
        {"nothing written", {}, {}},
        {"a NUL inside a line is copied", {"a\0b\r\n"s}, {"a\0b"s}},
        {"a line carried over several reads", {"a\r\nbb\r\nccc", "c", "c\r\nd"}, {"a", "bb", "ccccc", "d"}},
        {"a full buffer ending in CR sends the CR with it",
         {x(4095) + "\r", "\n"}, {x(4095) + "\r", "\n"}},
        {"a line of exactly the buffer's size", {x(4096) + "\r\n"}, {x(4096), ""}},
        {"a carried line fills the buffer on the next read",
         {"a\r\n" + x(4000, 'y'), x(200, 'y') + "\r\n"}, {"a", x(4096, 'y'), x(104, 'y')}},
        {"a long text without any line end", {x(3 * 4096 + 10)}, {x(4096), x(4096), x(4096), x(10)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(forward(c.writes), c.lines) << c.what;
    }
}

TEST(LineScan, ManyShortLinesInOneReadAreEachSent) {
    std::string burst;
    std::vector<std::string> expected;
    for (int i = 0; i < 500; ++i) {
        expected.push_back(std::to_string(i));
        burst += expected.back() + "\r\n";
    }
    EXPECT_EQ(forward({burst}), expected);
}

}  // namespace
