// The launcher's command line: its path as one word, then ten digits.
#include "process.h"

#include <gtest/gtest.h>

namespace {

TEST(IdeCommandLine, PathQuotedAndHandleAsTenDigits) {
    using quendar_ide::launcher_command_line;
    EXPECT_EQ(launcher_command_line("/b/wexec", 5), "\"/b/wexec\" 0000000005");
    EXPECT_EQ(launcher_command_line("/a b/wexec", 4294967295u), "\"/a b/wexec\" 4294967295");
    // Backslashes double only before a quote and before the closing quote.
    EXPECT_EQ(launcher_command_line("a\\b", 1), "\"a\\b\" 0000000001");
    EXPECT_EQ(launcher_command_line("a\\\"b", 1), "\"a\\\\\\\"b\" 0000000001");
    EXPECT_EQ(launcher_command_line("a\\", 1), "\"a\\\\\" 0000000001");
}

}  // namespace
