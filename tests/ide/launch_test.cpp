// Launches end to end through qlaunch: what runs, what comes back, and what
// the launcher did on the way, as its run-time traced it.
#include "launch_fixture.h"

#include <quendar_ide/request.h>

#include <launcher/request_block.h>

#include <signal.h>

#include <cstdio>
#include <thread>

namespace ide_test {
namespace {

namespace rb = launcher::request_block;

using IdeLaunch = LaunchTest;

// The children of `q` once it has started one, or none after thirty seconds
// (a loaded machine can be that slow to start qlaunch and its launcher).
std::vector<pid_t> started_children(const Child& q) {
    std::vector<pid_t> children;
    // 3000 rounds of 10 ms make the thirty seconds. The loop stops at the first look that finds a
    // child, so callers check the count before they index the result.
    for (int i = 0; i < 3000 && children.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        children = q.children();
    }
    return children;
}

TEST_F(IdeLaunch, ReturnCodeTravelsBackInTheReplyAndAsExitCode) {
    struct Case {
        const char* rc;
        int32_t return_code;
        const char* reply_hex;
        int exit_code;
    };
    // The reply is eight bytes with the return code in the last four, high byte first: 300 is
    // 0x12c. The exit code keeps only the low eight bits, so 300 gives 300 - 256 = 44 and -1 gives
    // 255.
    const Case cases[] = {
        {"rc=0", 0, "\"0000000000000000\"", 0},
        {"rc=1", 1, "\"0000000000000001\"", 1},
        {"rc=-1", -1, "\"00000000ffffffff\"", 255},
        {"rc=300", 300, "\"000000000000012c\"", 44},
    };
    for (const Case& c : cases) {
        Finished f = qlaunch({"--no-link", "--json", "showcl", "a", c.rc});
        ASSERT_FALSE(f.timed_out);
        EXPECT_EQ(f.exit_code, c.exit_code) << c.rc << f.err;
        EXPECT_EQ(json_field(f.out, "return_code"), std::to_string(c.return_code)) << f.out;
        EXPECT_EQ(json_field(f.out, "exit_code"), std::to_string(c.exit_code)) << f.out;
        EXPECT_EQ(json_field(f.out, "reply_hex"), c.reply_hex) << f.out;
        EXPECT_EQ(json_field(f.out, "output"), std::string("[\"showcl:[a ") + c.rc + "]\"]");
        // Only the start of the completion is compared, since lparam holds a handle that varies
        // from run to run.
        EXPECT_NE(json_field(f.out, "completion").find("\"message\": 8193, \"wparam\": 0"),
                  std::string::npos) << f.out;
    }
    // Checked once after all the launches, so a window left by a single one of them still shows.
    EXPECT_EQ(desktop_entries(), 0u) << "qlaunch left its window on the desktop";
}

TEST_F(IdeLaunch, WithoutJsonOutputPassesThroughAndTheReturnCodeIsTheExitCode) {
    // The program's output arrives here as raw bytes with its newline, not as a list of JSON
    // strings.
    Finished f = qlaunch({"--no-link", "showcl", "x", "rc=9"});
    EXPECT_EQ(f.exit_code, 9) << f.err;
    EXPECT_EQ(f.out, "showcl:[x rc=9]\n");
}

// With no report there is no reply to take a return code from, so qlaunch's exit code rests on the
// launcher's own, which still carries the 5.
TEST_F(IdeLaunch, NoReportGivesNoCompletionButTheExitCode) {
    Finished f = qlaunch({"--no-link", "--no-report", "--json", "showcl", "rc=5"});
    EXPECT_EQ(f.exit_code, 5) << f.err;
    EXPECT_EQ(json_field(f.out, "return_code"), "null");
    EXPECT_EQ(json_field(f.out, "completion"), "null");
    EXPECT_EQ(json_field(f.out, "reply_hex"), "null");
    EXPECT_EQ(json_field(f.out, "exit_code"), "5");
}

TEST_F(IdeLaunch, ReplySizesShortOfTheReturnCodeAndLonger) {
    struct Case {
        const char* size;
        const char* reply_hex;
        const char* return_code;
    };
    // A return code needs the full eight bytes: sizes 0 and 4 leave it null, though the exit code
    // is still 3. At size 12 the code stays in bytes 4 to 7 and the extra four are zero.
    const Case cases[] = {
        {"0", "\"\"", "null"},
        {"4", "\"00000000\"", "null"},
        {"12", "\"0000000000000003" "00000000\"", "3"},
    };
    for (const Case& c : cases) {
        Finished f = qlaunch({"--no-link", "--json", "--reply-size", c.size, "showcl", "rc=3"});
        ASSERT_FALSE(f.timed_out);
        EXPECT_EQ(f.exit_code, 3) << c.size << f.err;
        EXPECT_EQ(json_field(f.out, "reply_hex"), c.reply_hex) << f.out;
        EXPECT_EQ(json_field(f.out, "return_code"), c.return_code) << f.out;
    }
    // A size beyond the limit is refused with exit code 125 and a message, the same code as for a
    // launcher that cannot be started.
    Finished too_big = qlaunch({"--no-link", "--reply-size", "70000", "showcl"});
    EXPECT_EQ(too_big.exit_code, 125);
    EXPECT_NE(too_big.err.find("reply size"), std::string::npos) << too_big.err;
}

TEST_F(IdeLaunch, OutputLargerThanAPipeIsReadWhileWaiting) {
    Finished f = qlaunch({"--no-link", "--json", "showcl", "lines=3000", "rc=2"});
    ASSERT_FALSE(f.timed_out);
    EXPECT_EQ(f.exit_code, 2);
    std::string output = json_field(f.out, "output");
    // The program first echoes its command tail and then writes 3000 lines. That makes 3001
    // strings and so 3000 separating commas, which holds because none of the lines contains a
    // comma itself.
    EXPECT_EQ(std::count(output.begin(), output.end(), ','), 3000);
}

TEST_F(IdeLaunch, ProgramsCalledByNameAndTheNameRules) {
    struct Case {
        std::vector<std::string> args;
        std::string output;
    };
    // An empty expected output means that no program of that name ran: "showcl.lbr" keeps its
    // extension and is not taken for showcl.
    const Case cases[] = {
        // The "LBR" rule takes the extension off; a lower-case one stays.
        {{"showcl.LBR", "w"}, "showcl:[w]\n"},
        {{"showcl.lbr", "w"}, ""},
        // Near misses of the tool names are programs.
        {{"KORVAX", "w"}, "KORVAX:[w]\n"},
        {{"KORV", "w"}, "KORV:[w]\n"},
        {{"TRAV", "w"}, "TRAV:[w]\n"},
        // The hook changes the name buffer; its program runs instead.
        {{"--hook", "rehook", "showcl", "w"}, "other:[w]\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--no-link"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // REHOOK_NAME is set for all the cases, yet only the one with --hook runs "other". The
        // variable alone changes nothing.
        Finished f = qlaunch(args, {"REHOOK_NAME=other"});
        ASSERT_FALSE(f.timed_out);
        EXPECT_EQ(f.out, c.output) << c.args[0] << "\n" << f.err;
    }
}

TEST_F(IdeLaunch, ProgramFieldWithLeadingSpacesAndNuls) {
    // The link setting goes into the request itself, because the launch below reads the request
    // from a file instead of building it from flags.
    auto request = quendar_ide::build_request({.program = "", .words = {"rc=4"}, .link = false});
    ASSERT_TRUE(request);
    // The length 10 keeps the NULs among the leading characters; without it the string would be
    // empty. With 250 more NULs, 260 bytes are written from the field's offset, so nothing of the
    // old content shows behind the name.
    std::string field = std::string("\0 \0 showcl", 10) + std::string(250, '\0');
    std::copy(field.begin(), field.end(), request->begin() + rb::program_file.offset);
    Finished f = qlaunch({"--json", "--request", write_file("request", *request).string()});
    EXPECT_EQ(f.exit_code, 4) << f.err;
    EXPECT_EQ(json_field(f.out, "output"), "[\"showcl:[rc=4]\"]");
}

TEST_F(IdeLaunch, LibrariesLoadInOrderAfterUtils) {
    // One --lib may carry a run of spaces; the field is 260 bytes, and a name
    // may fill it to its last byte.
    std::string dir = (build / "standins/ide").string();
    // Extra slashes pad the path without changing the file it names. The 9 is the length of
    // "gamma.lbr". dir may be at most 250 bytes, so that at least one slash is left and the
    // subtraction does not wrap.
    std::string filling = dir + std::string(260 - dir.size() - 9, '/') + "gamma.lbr";
    ASSERT_EQ(filling.size(), 260u);

    struct Case {
        std::vector<std::string> libs;
        std::vector<std::string> loaded;
    };
    // utils.lbr comes first even when no --lib is given. The run of spaces in the second case
    // separates two names and does not produce empty ones.
    const Case cases[] = {
        {{}, {"utils.lbr"}},
        {{"alpha.lbr   beta.lbr", "gamma.lbr"}, {"utils.lbr", "alpha.lbr", "beta.lbr", "gamma.lbr"}},
        {{filling}, {"utils.lbr", filling}},
    };
    for (const Case& c : cases) {
        // Starting without a trace file makes sure that the calls read below belong to this
        // launch.
        fs::remove(tmp / "trace");
        std::vector<std::string> args = {"--no-link"};
        for (const auto& l : c.libs) args.insert(args.end(), {"--lib", l});
        args.insert(args.end(), {"showcl", "rc=0"});
        Finished f = qlaunch(args);
        EXPECT_EQ(f.exit_code, 0) << f.err;
        std::vector<std::string> loaded;
        for (const std::string& line : trace_calls()) {
            // trace_calls() has already cut off "call" and its tab, so the library's name is what
            // stands before the first tab. Calls that did not resolve to a library are passed
            // over.
            if (line.find("\tlibrary\t") != std::string::npos) loaded.push_back(line.substr(0, line.find('\t')));
        }
        EXPECT_EQ(loaded, c.loaded);
    }
}

// The launcher dies with the program, so no report is sent. Its end by signal 11 becomes exit code
// 128 + 11 = 139, and stderr is compared whole, so it may hold nothing but that one line.
TEST_F(IdeLaunch, ProgramThatCrashesGivesTheLaunchersExitCodeAndNoCompletion) {
    Finished f = qlaunch({"--no-link", "--json", "crash"});
    ASSERT_FALSE(f.timed_out);
    EXPECT_EQ(f.exit_code, 128 + SIGSEGV);
    EXPECT_EQ(f.err, "wexec ended by signal 11 (Segmentation fault)\n");
    EXPECT_EQ(json_field(f.out, "exit_code"), std::to_string(128 + SIGSEGV));
    EXPECT_EQ(json_field(f.out, "completion"), "null");
    EXPECT_EQ(json_field(f.out, "return_code"), "null");
    EXPECT_EQ(desktop_entries(), 0u);
}

// A missing program writes nothing, yet the launcher lives on to send its completion. That
// separates this case from a crash, where the completion is null.
TEST_F(IdeLaunch, ProgramThatDoesNotExistIsANoOpAndTheReportStillComes) {
    Finished f = qlaunch({"--no-link", "--json", "no-such-program"});
    ASSERT_FALSE(f.timed_out);
    EXPECT_NE(json_field(f.out, "completion"), "null") << f.out << f.err;
    EXPECT_EQ(json_field(f.out, "output"), "[]");
}

TEST_F(IdeLaunch, AProcessLeftBehindHoldingTheOutputDoesNotHoldTheLaunch) {
    Finished f = qlaunch({"--no-link", "--json", "background"});
    std::string output = json_field(f.out, "output");
    pid_t left = 0;
    // The program prints the pid of the process it leaves behind. If the output has another form,
    // left stays 0.
    std::sscanf(output.c_str(), "[\"background:[%d]\"]", &left);
    // The kill comes before the fatal check, so a failed test leaves no process running. The guard
    // matters: kill with pid 0 would signal the test's own process group.
    if (left > 0) kill(left, SIGKILL);
    ASSERT_FALSE(f.timed_out) << "qlaunch waited for the launcher's child";
    EXPECT_EQ(f.exit_code, 0) << f.err;
    EXPECT_GT(left, 0) << output;
    EXPECT_EQ(desktop_entries(), 0u);
}

TEST_F(IdeLaunch, LauncherThatCannotBeStarted) {
    Finished f = qlaunch({"--launcher", (tmp / "missing").string(), "showcl"});
    EXPECT_EQ(f.exit_code, 125);
    EXPECT_NE(f.err.find("missing"), std::string::npos) << f.err;
    EXPECT_EQ(desktop_entries(), 0u);
}

TEST_F(IdeLaunch, KorvaRuleAndOtherTools) {
    if (!fs::exists(build / "standins/tools/KORVA.so")) GTEST_SKIP() << "no tool stand-ins";
    struct Case {
        const char* tool;
        const char* result;
        int32_t reported;
    };
    // For KORVA a result from 128 up is reported less 128: 200 gives 72 and 128 gives 0, while 127
    // and -1 pass unchanged. BRESSLIN shows that the rule is not applied to other tools, as its
    // 200 stays 200.
    const Case cases[] = {
        {"KORVA", "200", 72}, {"KORVA", "128", 0},       {"KORVA", "127", 127},
        {"KORVA", "-1", -1},  {"BRESSLIN", "200", 200},
    };
    for (const Case& c : cases) {
        Finished f = qlaunch({"--no-link", "--json", c.tool, "a.cbl"},
                             {std::string("QUENDAR_TOOL_RESULT=") + c.result,
                              "QUENDAR_DIRECT_LOG=" + (tmp / "direct").string()});
        ASSERT_FALSE(f.timed_out);
        EXPECT_EQ(json_field(f.out, "return_code"), std::to_string(c.reported))
            << c.tool << " " << c.result << "\n" << f.out << f.err;
    }
}

TEST_F(IdeLaunch, LinkToTheReferenceModuleMarksTheCommandTail) {
    if (!fs::exists(build / "lib/quendar/velkhall.so")) GTEST_SKIP() << "no velkhall module";
    // Without --no-link the link step runs and puts its mark into the command tail before rc=6.
    // The program still finds its rc word behind the mark, hence exit code 6.
    Finished f = qlaunch({"--json", "showcl", "x", "rc=6"});
    EXPECT_EQ(f.exit_code, 6) << f.err;
    EXPECT_EQ(json_field(f.out, "output"), "[\"showcl:[x VELKHALL\x7f rc=6]\"]");
}

TEST_F(IdeLaunch, RequestNeverPostedLeavesTheLauncherWaitingUntilItIsKilled) {
    // An empty raw block takes the place of a request, so the launcher starts but has nothing to
    // run.
    Child q({qlaunch_path(), "--json", "--raw-block", write_file("empty", {}).string()},
            environment());
    std::vector<pid_t> launchers = started_children(q);
    ASSERT_EQ(launchers.size(), 1u);
    // A launcher that gave up by itself would be gone after this pause. Finding the same pid again
    // shows that it is still waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(q.children(), launchers) << "the launcher did not wait";
    // The signal goes to the launcher and not to qlaunch, which must notice the end, report it as
    // 128 + 9 = 137 and still remove its window.
    kill(launchers[0], SIGKILL);
    Finished f = q.finish(std::chrono::seconds(10));
    ASSERT_FALSE(f.timed_out);
    EXPECT_EQ(f.exit_code, 128 + SIGKILL);
    EXPECT_EQ(f.err, "wexec ended by signal 9 (Killed)\n");
    EXPECT_EQ(json_field(f.out, "completion"), "null");
    EXPECT_EQ(desktop_entries(), 0u);
}

TEST_F(IdeLaunch, StoppingQlaunchStopsTheLauncher) {
    for (int signal : {SIGTERM, SIGINT}) {
        Child q({qlaunch_path(), "--raw-block", write_file("empty", {}).string()}, environment());
        std::vector<pid_t> launchers = started_children(q);
        ASSERT_EQ(launchers.size(), 1u);
        kill(q.pid(), signal);
        Finished f = q.finish(std::chrono::seconds(10));
        ASSERT_FALSE(f.timed_out);
        // Both signals lead to 128 + 15 = 143: the launcher ends by SIGTERM even when qlaunch
        // itself received SIGINT.
        EXPECT_EQ(f.exit_code, 128 + SIGTERM) << "the launcher's end, as exit code";
        // Signal 0 only asks whether the process exists. A zombie still counts as existing, so
        // this also requires that the launcher was reaped.
        EXPECT_NE(kill(launchers[0], 0), 0) << "the launcher is still there";
        EXPECT_EQ(desktop_entries(), 0u);
    }
}

TEST_F(IdeLaunch, StandAloneMessageOnABlankCommandLine) {
    // wexec is run directly here, without qlaunch and without any arguments.
    Finished f = run({wexec_path()}, environment());
    EXPECT_EQ(f.exit_code, 1);
    EXPECT_NE(f.err.find("Quendar: This executable forms part of Quendar and should not be run "
                         "from the command line.\nContact Technical Support"),
              std::string::npos) << f.err;
}

}  // namespace
}  // namespace ide_test
