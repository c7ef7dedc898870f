// Each example run as scripts/run-example.sh runs it: through qlaunch and the
// launcher of this build, with the examples on QUENDAR_PATH and the build's
// programs on PATH; its output and return code compared with what its
// comments promise.
#include "../ide/launch_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ide_test::fs::path;

class Examples : public ide_test::LaunchTest {
protected:
    // Starts `command`, whose first word is a program of the build's bin/ or
    // examples/, on this test's desktop.
    ide_test::Child start(std::vector<std::string> command) {
        const path in_bin = build / "bin" / command[0];
        const path in_examples = build / "examples" / command[0];
        command[0] = (ide_test::fs::exists(in_bin) ? in_bin : in_examples).string();
        const char* search = std::getenv("PATH");
        return ide_test::Child(
            command, environment({"QUENDAR_PATH=" + (build / "examples").string(),
                                  "PATH=" + (build / "bin").string() + ":" +
                                      (build / "examples").string() + ":" +
                                      (search ? search : "/usr/bin:/bin"),
                                  "QUENDAR_EXAMPLE_GREETING=hello there"}));
    }
};

TEST_F(Examples, EachPrintsWhatItPromisesAndReturnsItsCode) {
    const std::string del = "\x7f";
    struct Case {
        std::vector<std::string> command;
        std::string out;
        int exit_code;
    };
    const Case cases[] = {
        {{"qlaunch", "--no-link", "hello", "one", "two", "three"},
         "hello from COBOL, command line: [one two three]\nwords: 0003\n", 3},
        // The link inserts its marker word after the first word.
        {{"qlaunch", "hello", "one", "two"},
         "hello from COBOL, command line: [one VELKHALL" + del + " two]\nwords: 0003\n", 3},
        {{"qlaunch", "waitexe"},
         "first line\nsecond line\nwaitexe: the command ended with exit code 000000003\n", 3},
        {{"qlaunch", "channel"},
         "peer: received [ping from the launch]\n"
         "channel: the peer ended with exit code 000000000\n"
         "channel: the block came back holding [pong from the child]\n",
         0},
        {{"qlaunch", "--lib", "threads.lbr", "thread"},
         "thread: wctrlthread answered 0000002468 to 00001234\n"
         "thread: environment QUENDAR_EXAMPLE_GREETING=hello there\n",
         0},
    };
    for (const Case& c : cases) {
        const std::string label = c.command[c.command.size() - 1];
        ide_test::Finished f = start(c.command).finish();
        ASSERT_FALSE(f.timed_out) << label;
        EXPECT_EQ(f.out, c.out) << label;
        EXPECT_EQ(f.err, "") << label;
        EXPECT_EQ(f.exit_code, c.exit_code) << label << ": " << f.err;
    }
}

// Without the link there is no output window: the box says so and the
// command's lines are dropped, while the command still runs to its end.
TEST_F(Examples, WaitexeWithoutTheLinkHasNoWindowForTheLines) {
    ide_test::Finished f = start({"qlaunch", "--no-link", "waitexe"}).finish();
    ASSERT_FALSE(f.timed_out);
    EXPECT_EQ(f.out, "waitexe: the command ended with exit code 000000003\n");
    EXPECT_EQ(f.err, "Redirection Failure: Contact Technical Support.\n");
    EXPECT_EQ(f.exit_code, 3);
}

// The window owner runs the launch with its own process id as the word.
TEST_F(Examples, WindowIsFoundSwitchedToAndSentItsMessage) {
    ide_test::Child owner = start({"window-owner", "qlaunch", "window"});
    char pid[16];
    std::snprintf(pid, sizeof pid, "%010d", static_cast<int>(owner.pid()));
    ide_test::Finished f = owner.finish();
    ASSERT_FALSE(f.timed_out);
    EXPECT_EQ(f.out, std::string("window: found the window of process ") + pid +
                         "\nwindow: SWITCHPROGRAM gave +0000000000\n"
                         "window: posted the completion message\n"
                         "window-owner: the window received message 0x2001, lParam 42\n");
    EXPECT_EQ(f.err, "");
    EXPECT_EQ(f.exit_code, 0);
    EXPECT_EQ(desktop_entries(), 0u) << "the owner's window stayed on the desktop";
}

}  // namespace
