// Command line to argv by the C run-time rules: a table of cases and a
// seeded round trip through the quoting rules.
#include "command_line.h"
#include "../support/command_line_quote.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using win32::detail::split_command_line;
using Argv = std::vector<std::string>;
using test_support::quote_word;

struct Case {
    const char* line;
    Argv argv;
};

const Case cases[] = {
    {"prog", {"prog"}},
    {"prog a b c", {"prog", "a", "b", "c"}},
    {"prog \"a b\" c", {"prog", "a b", "c"}},
    {"prog a\\b c\\\\d", {"prog", "a\\b", "c\\\\d"}},      // backslashes not before a quote
    {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},             // 2n: n backslashes, the quote opens
    {"prog a\\\"b", {"prog", "a\"b"}},                      // 2n+1: a literal quote
    {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},                // three backslashes and a quote
    {"prog \"a\\\\\" b", {"prog", "a\\", "b"}},             // 2n before the closing quote
    {"prog a\\", {"prog", "a\\"}},                          // trailing backslash
    {"prog \"\" b", {"prog", "", "b"}},                     // empty quotes: an empty word
    {"prog \"a\"\"b\"", {"prog", "a\"b"}},                  // "" inside quotes
    {"prog\ta\t\tb", {"prog", "a", "b"}},                   // tabs separate
    {"prog \"a\tb\"", {"prog", "a\tb"}},                    // a quoted tab stays
    {"   prog   a   ", {"prog", "a"}},                      // leading and trailing blanks
    {"prog a\"b c\"d", {"prog", "ab cd"}},                  // quoting in mid-word
    {"prog \"a b", {"prog", "a b"}},                        // unclosed quote runs to the end
    {"\"/opt/my tools/run\" x", {"/opt/my tools/run", "x"}},
    {"C:\\dir\\tool.exe a", {"C:\\dir\\tool.exe", "a"}},    // argv[0]: backslashes literal
    {"\"a\\\"b c", {"a\\b", "c"}},                          // argv[0]: no escape for quotes
    {"pr\"o g\"x y", {"pro gx", "y"}},                      // argv[0]: quotes removed
    {"", {""}},
};

TEST(KernelCommandLine, SplitsByTheRunTimeRules) {
    for (const auto& c : cases) {
        EXPECT_EQ(split_command_line(c.line), c.argv) << "line: [" << c.line << "]";
    }
}

TEST(KernelCommandLine, QuotedArgvSplitsBackToItself) {
    std::mt19937 random(20261222);
    const std::string alphabet = "ab \t\"\\";
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    for (int round = 0; round < 2000; ++round) {
        Argv argv;
        std::string program = "p";
        for (size_t i = pick(5); i > 0; --i) program += "ab \t\\"[pick(5)];
        argv.push_back(program);
        for (size_t words = pick(6); words > 0; --words) {
            std::string word;
            for (size_t i = pick(9); i > 0; --i) word += alphabet[pick(alphabet.size())];
            argv.push_back(word);
        }
        std::string line = program.find_first_of(" \t") != std::string::npos ? "\"" + program + "\"" : program;
        for (size_t i = 1; i < argv.size(); ++i) line += (pick(2) ? " " : " \t ") + quote_word(argv[i]);
        ASSERT_EQ(split_command_line(line), argv) << "line: [" << line << "]";
    }
}

}  // namespace
