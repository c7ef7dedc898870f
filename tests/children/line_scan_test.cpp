// The line scanner of the output forwarding, driven as the read loop drives
// it: each write arrives as one read, cut short where the buffer has less room.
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

// The same driving with the simplest scan there is: byte by byte over the
// carried bytes and the new ones together.
std::vector<std::string> forward_plainly(const std::vector<std::string>& writes) {
    std::vector<std::string> sent;
    std::string carried;
    for (const std::string& w : writes) {
        for (size_t done = 0; done < w.size();) {
            const size_t n = std::min(line_buffer_size - carried.size(), w.size() - done);
            carried.append(w, done, n);
            done += n;
            size_t begin = 0;
            for (size_t i = 0; i + 1 < carried.size(); ++i) {
                if (carried[i] == '\r' && carried[i + 1] == '\n') {
                    sent.push_back(carried.substr(begin, i - begin));
                    begin = i + 2;
                }
            }
            carried.erase(0, begin);
            if (carried.size() == line_buffer_size) {
                sent.push_back(carried);
                carried.clear();
            }
        }
    }
    if (!carried.empty()) sent.push_back(carried);
    return sent;
}

TEST(LineScan, RandomOutputCutAnywhereGivesTheLinesOfAPlainScan) {
    // Runs of CR and LF of every kind, lines short and long, writes cut at
    // any place: line ends fall on every position of the scanner's steps.
    std::mt19937 random(20261222);
    const std::string alphabet = "\r\n\r\nab\r\rx\n";
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> writes;
        const int count = std::uniform_int_distribution<int>(1, 8)(random);
        const int longest = round % 4 == 0 ? 9000 : 300;
        for (int k = 0; k < count; ++k) {
            std::string w(std::uniform_int_distribution<size_t>(1, longest)(random), 'y');
            for (char& c : w) {
                if (random() % 3 == 0) c = alphabet[random() % alphabet.size()];
            }
            writes.push_back(w);
        }
        ASSERT_EQ(forward(writes), forward_plainly(writes)) << "round " << round;
    }
}

}  // namespace
