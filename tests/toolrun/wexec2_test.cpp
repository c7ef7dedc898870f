// WEXEC2 through the run-time's call facility: the directive library and the
// tools are loaded by name from the stand-ins, which record their calls.
#include "support.h"

#include <routines/entries.h>
#include <startup/registry.h>

#include <rts/rts.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using toolrun_test::field;
using toolrun_test::lines_of;
using toolrun_test::ScratchDir;

// The record line each successful run leaves for its fixed options, with tabs between name, code
// and text; it comes after any code 6 line and before the options taken from the tail.
const std::string defaults = "DIRECT\t14\tcsi trav noecho nolist noquery noerrq noflagq ensuite(2)";

class ToolrunWexec2 : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running.
        ASSERT_TRUE(startup::hand_over_executable_registry());
        ::setenv("QUENDAR_PATH", toolrun_test::standin_dir("tools").c_str(), 1);
        ::setenv("QUENDAR_DIRECT_LOG", log_.c_str(), 1);
    }

    // Calls WEXEC2 directly with fields of fixed width: the name is padded with spaces to 260
    // bytes, the tail with NULs to 768, and longer text is cut.
    int32_t run(const std::string& tool, const std::string& tail_text) {
        std::string name = field(tool, 260, ' ');
        std::string tail = field(tail_text, 768, '\0');
        return WEXEC2(name.data(), tail.data());
    }

    // Must stay declared before log_, whose initializer asks it for a path.
    ScratchDir scratch_;
    std::string log_ = scratch_.file("direct.log");
};

TEST_F(ToolrunWexec2, FeedsDirectInOrderThenRunsTheTool) {
    ::setenv("QUENDAR_TOOL_RESULT", "200", 1);
    // The tail's first word, a.cbl, goes out under code 6 and the rest under code 14. The 0x7f
    // byte arrives as a space, so VELKHALL is followed by two.
    EXPECT_EQ(run("KORVA", "a.cbl VELKHALL\x7f x y"), 200);  // unchanged: the launcher adjusts
    EXPECT_EQ(lines_of(log_), (std::vector<std::string>{
                                  "DIRECT\t1\t", "DIRECT\t6\ta.cbl", defaults,
                                  "DIRECT\t14\tVELKHALL  x y", "DIRECT\t2\t", "tool\tKORVA"}));
}

// The launcher's own call: by name, with its two text fields.
TEST_F(ToolrunWexec2, RegisteredEntryTakesTheLaunchersArguments) {
    ::setenv("QUENDAR_TOOL_RESULT", "7", 1);
    std::string name = field("TRAV2", 260, ' ');
    std::string tail = field("x.cbl", 768, '\0');
    rts::CallSite site("WEXEC2");
    const rts::CallResult r = rts::call(site, {rts::text_by_reference(name.data(), 260),
                                               rts::text_by_reference(tail.data(), 768)});
    EXPECT_TRUE(r.ran);
    EXPECT_EQ(r.value, 7);
    EXPECT_EQ(lines_of(log_).back(), "tool\tTRAV2");
}

// The empty tail gives neither a code 6 line nor a second code 14 line. The values show that a
// result is not cut to an exit status of 8 bits: -1 stays -1.
TEST_F(ToolrunWexec2, EachToolsResultComesBackUnchanged) {
    const struct {
        const char* tool;
        const char* result;
        int32_t expected;
    } cases[] = {{"KORVA", "-1", -1}, {"BRESSLIN", "200", 200},
                 {"TRAVOLEN", "2147483647", 2147483647}, {"TRAV2", "0", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        // The whole log is compared, so the previous tool's lines must be gone.
        std::filesystem::remove(log_);
        ::setenv("QUENDAR_TOOL_RESULT", c.result, 1);
        EXPECT_EQ(run(c.tool, ""), c.expected);
        EXPECT_EQ(lines_of(log_), (std::vector<std::string>{"DIRECT\t1\t", defaults, "DIRECT\t2\t",
                                                            std::string("tool\t") + c.tool}));
    }
}

// The scratch directory holds no library, so the load by name fails; SetUp puts the path back for
// the next test.
TEST_F(ToolrunWexec2, MissingDirectiveLibraryIsARunTimeErrorNamingIt) {
    ::setenv("QUENDAR_PATH", scratch_.path().c_str(), 1);
    EXPECT_EXIT(run("KORVA", "a.cbl"), ::testing::ExitedWithCode(114), "cannot call \"KESTOV.LBR\"");
    // The run ended at the load: no DIRECT call and no tool.
    EXPECT_EQ(lines_of(log_), std::vector<std::string>{});
}

TEST_F(ToolrunWexec2, ToolNameOfSpacesIsARunTimeErrorAfterTheDirectives) {
    // The call runs in a child process, which leaves its record in the log file for this one to
    // read. The 260 spaces are reported as an empty name.
    EXPECT_EXIT(run("", "a.cbl"), ::testing::ExitedWithCode(114), "cannot call \"\": no name given");
    // The whole directive sequence went out before the call of the tool failed.
    EXPECT_EQ(lines_of(log_), (std::vector<std::string>{"DIRECT\t1\t", "DIRECT\t6\ta.cbl", defaults,
                                                        "DIRECT\t2\t"}));
}

}  // namespace
