// A COBOL program run through qlaunch runs a command with WAITEXE: the
// command's output lines come out of qlaunch, its exit code is the program's.
#include "../ide/child.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        const char* b = std::getenv("QUENDAR_BUILD_DIR");
        ASSERT_NE(b, nullptr) << "QUENDAR_BUILD_DIR is not set";
        build = b;
        char pattern[] = "/tmp/children-end-to-end-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        desktop = pattern;
    }
    void TearDown() override { fs::remove_all(desktop); }

    std::vector<std::string> environment() const {
        return {"QUENDAR_DESKTOP=" + desktop.string(),
                "QUENDAR_PATH=" + (build / "standins/children").string()};
    }
    ide_test::Finished qlaunch(const std::vector<std::string>& options, const std::string& operations) {
        return qlaunch_command(options, (build / "standins/children_child").string(), operations);
    }
    ide_test::Finished qlaunch_command(const std::vector<std::string>& options,
                                       const std::string& program, const std::string& arguments) {
        std::vector<std::string> argv = {(build / "bin/qlaunch").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("waitrun");
        argv.push_back(program);
        argv.push_back(arguments);
        return ide_test::run(argv, environment());
    }

    fs::path build;
    fs::path desktop;
};

// "one" CR LF "two" CR LF on standard output, "three" on standard error
// without a line end, then exit code 7.
const std::string operations = "out=6f6e650d0a74776f0d0a err=7468726565 exit=7";

TEST_F(EndToEnd, TheCommandsLinesComeOutOfQlaunchAndItsExitCodeIsReturned) {
    const ide_test::Finished f = qlaunch({}, operations);
    ASSERT_FALSE(f.timed_out);
    EXPECT_EQ(f.exit_code, 7) << f.err;
    EXPECT_EQ(f.out, "one\ntwo\nthree\nwaitrun: status +0000000000 exit code 000000007\n");
    EXPECT_EQ(f.err, "");
}

TEST_F(EndToEnd, TheLinesAreTheOutputOfTheLaunchInJson) {
    const ide_test::Finished f = qlaunch({"--json"}, operations);
    ASSERT_FALSE(f.timed_out);
    EXPECT_EQ(f.exit_code, 7) << f.err;
    EXPECT_NE(f.out.find("\"return_code\": 7,"), std::string::npos) << f.out;
    EXPECT_NE(f.out.find("\"output\": [\"one\", \"two\", \"three\", \"waitrun: status"),
              std::string::npos) << f.out;
}

// A plain Linux command ends its lines with LF alone: each one arrives whole
// and in order, none cut and none added.
TEST_F(EndToEnd, SeqThroughWaitexeGivesItsLinesExactly) {
    const ide_test::Finished f = qlaunch_command({}, "seq", "1 3000");
    ASSERT_FALSE(f.timed_out);
    EXPECT_EQ(f.exit_code, 0) << f.err;
    std::string expected;
    for (int i = 1; i <= 3000; ++i) expected += std::to_string(i) + "\n";
    expected += "waitrun: status +0000000000 exit code 000000000\n";
    EXPECT_EQ(f.out, expected);
    EXPECT_EQ(f.err, "");
}

// Without the link the IDE module is not loaded, so there is no output
// window: the box is shown, the lines are dropped, the command still runs.
TEST_F(EndToEnd, WithoutTheLinkTheBoxIsShownAndTheLinesAreDropped) {
    const ide_test::Finished f = qlaunch({"--no-link"}, operations);
    ASSERT_FALSE(f.timed_out);
    EXPECT_EQ(f.exit_code, 7) << f.err;
    EXPECT_EQ(f.out, "waitrun: status +0000000000 exit code 000000007\n");
    EXPECT_EQ(f.err, "Redirection Failure: Contact Technical Support.\n");
}

// A launcher stopped by a signal while the program waits for its command
// ends by that signal, after the COBOL run-time's own clean-up and message,
// and is reported so: not as an exit code equal to the signal's number.
TEST_F(EndToEnd, ASignalDuringTheWaitEndsTheLauncherByThatSignal) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer queues signals and runs handlers itself, so the "
                    "raise in libcob's handler never reaches the kernel's default action";
#endif
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ide_test::Child q({(build / "bin/qlaunch").string(), "waitrun", "/bin/sh",
                           "-c \"echo started; exec sleep 60\""},
                          environment());
        const std::string started = q.read_until("started\n", std::chrono::seconds(30));
        const std::vector<pid_t> launchers = q.children();
        ASSERT_EQ(launchers.size(), 1u) << started;
        ::kill(launchers[0], signal);
        const ide_test::Finished f = q.finish(std::chrono::seconds(30));
        ::kill(-launchers[0], SIGKILL);  // the command, left in the launcher's group
        ASSERT_FALSE(f.timed_out);
        EXPECT_EQ(started, "started\n");
        EXPECT_EQ(f.exit_code, 128 + signal) << f.err;
        EXPECT_NE(f.err.find("wexec ended by signal " + std::to_string(signal) + " (" +
                             ::strsignal(signal) + ")\n"),
                  std::string::npos)
            << f.err;
    }
}

}  // namespace
