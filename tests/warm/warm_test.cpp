// Launches through the launch server against the same launches started as
// usual: what the program sees and reports, output, cancel, the server's
// end, two IDE sides at once, and nothing left over from one launch to the
// next.
#include "warm_fixture.h"

namespace warm_test {
namespace {

struct Case {
    const char* name;
    std::vector<std::string> args;  // qlaunch's, after --json
    std::vector<std::string> env = {};  // besides the settings the server started with
};

// Every launch of the table runs cold, warm, and warm again: the three
// reports, standard errors and exit codes must be the same, and the warm
// ones must have been warm.
TEST_F(WarmTest, LaunchesRunWarmExactlyAsCold) {
    const std::vector<Case> cases = {
        {"C program, linked", {program("probe.so")}},
        {"C program, no link", {"--no-link", program("probe.so")}},
        {"COBOL, command line and return code", {program("cmdrc.so"), "7", "words", "here"}},
        {"COBOL, no link", {"--no-link", program("cmdrc.so"), "12"}},
        {"COBOL, no report", {"--no-report", program("cmdrc.so"), "9"}},
        {"COBOL, indexed file closed at the end", {program("idxwrite.so")}},
        {"COBOL, reading it back", {program("idxread.so")}},
        {"missing program", {program("absent.so")}},
        // The programs a COBOL programmer runs as under cobcrun.
        {"STOP RUN with 300", {cobol("stoprun.so")}},
        {"STOP RUN RETURNING", {cobol("stopret.so")}},
        {"a libcob run-time error", {cobol("rterror.so")}},
        {"STOP RUN twice from nested programs", {cobol("twice.so")}},
        {"ARGUMENT-NUMBER and ARGUMENT-VALUE", {"--no-link", cobol("args.so"), "one", "two"}},
        {"a CHAINING main program", {"--no-link", cobol("chain.so"), "word"}},
        {"C$CALLEDBY", {cobol("calledby.so")}},
        {"a hyphenated PROGRAM-ID", {cobol("main-prog.so")}},
        {"a COBOL CALL of a program that is not there", {cobol("callmissing.so")}},
        // libcob starts in the launch, with the launch's own settings.
        {"COBOL with a COB_ setting of its own", {program("runcount.so")},
         {"COB_FILE_PATH=" + (tmp / "own").string()}},
        {"COBOL with a locale of its own", {program("cmdrc.so"), "3"}, {"LC_ALL=C.UTF-8"}},
    };
    fs::create_directory(tmp / "own");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Finished cold = launch(false, c.args, c.env);
        Finished warm = launch(true, c.args, c.env);
        Finished again = launch(true, c.args, c.env);
        EXPECT_NE(warm.out.find("\"warm\": true"), std::string::npos) << warm.out;
        for (const Finished* w : {&warm, &again}) {
            EXPECT_EQ(without_warm(w->out), cold.out);
            EXPECT_EQ(w->err, cold.err);
            EXPECT_EQ(w->exit_code, cold.exit_code);
        }
    }
    EXPECT_EQ(launches(), std::vector<pid_t>{}) << described(launches());
    std::ifstream own(tmp / "own/runcount.out");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(own), {}), "written\nwritten\nwritten\n");
}

// The dynamic loader took its settings when the server started: a launch
// with other ones starts as usual.
TEST_F(WarmTest, OtherLoaderSettingsStartAsUsual) {
    Finished f = launch(true, {program("cmdrc.so"), "6"}, {"LD_BIND_NOW=1"});
    EXPECT_EQ(f.exit_code, 6);
    EXPECT_NE(f.out.find("\"warm\": false, \"warm_fallback\": \"the launch server refused the launch: the "
                         "launch's dynamic loader settings"),
              std::string::npos)
        << f.out;
}

TEST_F(WarmTest, OneHundredThousandLines) {
    Finished warm = launch(true, {program("lines.so")});
    Finished cold = launch(false, {program("lines.so")});
    ASSERT_FALSE(warm.timed_out);
    EXPECT_EQ(warm.exit_code, 5);
    EXPECT_NE(warm.out.find("\"line 100000\"]}"), std::string::npos);
    EXPECT_EQ(std::count(warm.out.begin(), warm.out.end(), ','), std::count(cold.out.begin(), cold.out.end(), ',') + 1);
    EXPECT_EQ(without_warm(warm.out), cold.out);
}

// Each launch is a process of its own: what one program changes of its
// process (environment, directory, signal handlers, umask, descriptors,
// COBOL storage, files) the next one does not see.
TEST_F(WarmTest, NothingCarriesOverFromOneLaunchToTheNext) {
    std::vector<std::string> extra = {"PROBE_VALUE=given"};
    Finished cold = launch(false, {program("probe.so")}, extra);
    Finished first = launch(true, {program("probe.so")}, extra);
    Finished second = launch(true, {program("probe.so")}, extra);
    EXPECT_NE(cold.out.find("PROBE_VALUE=given PROBE_LEFT=(none)"), std::string::npos) << cold.out;
    // qlaunch without a terminal has the launcher lead a group of its own.
    EXPECT_NE(cold.out.find("process group: its own"), std::string::npos) << cold.out;
    EXPECT_EQ(without_warm(first.out), cold.out);
    EXPECT_EQ(without_warm(second.out), cold.out);

    Finished cobol_cold = launch(false, {program("runcount.so")});
    Finished cobol_first = launch(true, {program("runcount.so")});
    Finished cobol_second = launch(true, {program("runcount.so")});
    EXPECT_NE(cobol_cold.out.find("run 0001 left []"), std::string::npos) << cobol_cold.out;
    EXPECT_EQ(without_warm(cobol_first.out), cobol_cold.out);
    EXPECT_EQ(without_warm(cobol_second.out), cobol_cold.out);
    // Each run's file was closed at its end, and each appended one line.
    std::ifstream written(tmp / "runcount.out");
    std::string all(std::istreambuf_iterator<char>(written), {});
    EXPECT_EQ(all, "written\nwritten\nwritten\n");
}

// The process that keeps a launch's memory ends with its launch: after a
// run of launches each forking process has one child ahead and that
// child's keeper, nothing more.
TEST_F(WarmTest, NoKeeperOfALaunchsMemoryOutlivesItsLaunch) {
    for (int i = 0; i < 5; ++i) {
        for (const Finished& f : {launch(true, {program("probe.so")}), launch(true, {program("cmdrc.so"), "0"})}) {
            EXPECT_NE(f.out.find("\"warm\": true"), std::string::npos) << f.out;
        }
    }
    auto named = [](pid_t parent, const std::string& wanted) {
        int count = 0;
        for (const auto& child : named_children(parent)) count += child.second == wanted;
        return count;
    };
    auto settled = [&] {
        for (pid_t forker : {server, started_ahead}) {
            if (forker > 0 && named(forker, "launch memory") > named(forker, "spare launch")) return false;
        }
        return true;
    };
    // A keeper ends just after its launch: the wait allows a loaded machine.
    for (int i = 0; i < 2000 && !settled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(settled());
    EXPECT_EQ(launches(), std::vector<pid_t>{}) << described(launches());
}

TEST_F(WarmTest, CancelEndsAWarmLaunchAsAColdOne) {
    for (bool warm : {false, true}) {
        SCOPED_TRACE(warm ? "warm" : "cold");
        fs::path mark = tmp / (warm ? "warm.mark" : "cold.mark");
        std::vector<std::string> args = {qlaunch_path(), "--json", program("sleeper.so")};
        if (warm) args.insert(args.begin() + 1, "--warm");
        Child ide(args, settings({"SLEEPER_MARK=" + mark.string()}));
        ASSERT_TRUE(wait_for_file(mark));
        ::kill(ide.pid(), SIGTERM);
        Finished f = ide.finish(std::chrono::seconds(10));
        ASSERT_FALSE(f.timed_out);
        EXPECT_EQ(f.exit_code, 128 + SIGTERM);
        EXPECT_EQ(json_field(f.out, "completion"), "null");
    }
    EXPECT_EQ(launches(), std::vector<pid_t>{}) << described(launches());
}

// A server that goes ends its launches: the IDE side sees a launcher that
// died, and the next warm launch starts as usual.
TEST_F(WarmTest, AServerKilledMidLaunchEndsItsLaunch) {
    fs::path mark = tmp / "running.mark";
    Child ide({qlaunch_path(), "--json", "--warm", program("sleeper.so")}, settings({"SLEEPER_MARK=" + mark.string()}));
    ASSERT_TRUE(wait_for_file(mark));
    std::ifstream in(mark);
    pid_t running = 0;
    in >> running;
    ASSERT_EQ(launches(), std::vector<pid_t>{running});
    ::kill(server, SIGKILL);
    server = 0;
    Finished f = ide.finish(std::chrono::seconds(10));
    ASSERT_FALSE(f.timed_out);
    EXPECT_EQ(f.exit_code, 128 + SIGKILL);
    EXPECT_EQ(json_field(f.out, "completion"), "null");
    EXPECT_NE(f.out.find("\"warm\": true"), std::string::npos);

    Finished next = launch(true, {program("cmdrc.so"), "4"});
    EXPECT_EQ(next.exit_code, 4);
    EXPECT_NE(next.out.find("\"warm\": false, \"warm_fallback\": \"no launch server listens at"), std::string::npos)
        << next.out;
    // A new server takes over the desktop's socket.
    ASSERT_NO_FATAL_FAILURE(start_server());
    EXPECT_NE(launch(true, {program("cmdrc.so"), "4"}).out.find("\"warm\": true"), std::string::npos);
}

// Two IDE sides at once: each launch waits for the other's to have started,
// so both run only if the server serves them side by side.
TEST_F(WarmTest, TwoIdeSidesAtOnce) {
    fs::path a = tmp / "a.mark", b = tmp / "b.mark";
    std::vector<std::string> args = {qlaunch_path(), "--json", "--warm", program("sleeper.so")};
    Child first(args, settings({"SLEEPER_MARK=" + a.string(), "SLEEPER_WAIT_FOR=" + b.string()}));
    Child second(args, settings({"SLEEPER_MARK=" + b.string(), "SLEEPER_WAIT_FOR=" + a.string()}));
    for (Child* ide : {&first, &second}) {
        Finished f = ide->finish(std::chrono::seconds(20));
        ASSERT_FALSE(f.timed_out);
        EXPECT_EQ(f.exit_code, 3);
        EXPECT_NE(f.out.find("\"warm\": true"), std::string::npos);
        EXPECT_EQ(json_field(f.out, "output"), "[\"sleeper done\"]");
    }
}

// The process with libcob started ahead is the one that takes requests; the
// server takes them itself once it has gone.
TEST_F(WarmTest, TheServerServesOnWhenItsProcessWithLibcobStartedAheadEnds) {
    ::kill(started_ahead, SIGKILL);
    started_ahead = 0;
    for (int i = 0; i < 3000 && server_log().find("started ahead has ended") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Finished f = launch(true, {program("cmdrc.so"), "5"});
    EXPECT_EQ(f.exit_code, 5);
    EXPECT_NE(f.out.find("\"warm\": true"), std::string::npos) << f.out;
    EXPECT_EQ(without_warm(f.out), launch(false, {program("cmdrc.so"), "5"}).out);
}

// A server that takes the request and goes without answering may have
// started the launcher: the launch fails rather than start a second one
// that would compete for the request.
TEST_F(WarmTest, AServerThatTakesTheRequestWithoutAnsweringFailsTheLaunch) {
    stop_server();
    int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    ::unlink(socket_path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::thread silent([listener] {
        int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        char request[65536];
        (void)!::recv(connection, request, sizeof request, 0);
        ::close(connection);
    });
    Finished f = launch(true, {program("cmdrc.so"), "6"});
    silent.join();
    ::close(listener);
    EXPECT_EQ(f.exit_code, 125);
    EXPECT_NE(f.err.find("the launch server took the request and did not answer"), std::string::npos) << f.err;
}

TEST_F(WarmTest, WithoutAServerAWarmLaunchStartsAsUsual) {
    stop_server();
    Finished f = launch(true, {program("cmdrc.so"), "6"});
    EXPECT_EQ(f.exit_code, 6);
    EXPECT_NE(f.out.find("\"warm\": false, \"warm_fallback\": \"no launch server"), std::string::npos) << f.out;
}

TEST_F(WarmTest, ASecondServerForTheSameDesktopIsRefused) {
    Finished second = run({qlaunch_path(), "--serve"}, settings());
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_NE(second.err.find("did not start"), std::string::npos) << second.err;
    EXPECT_NE(server_log().find("a launch server already listens at " + socket_path), std::string::npos);
    EXPECT_NE(launch(true, {program("cmdrc.so"), "4"}).out.find("\"warm\": true"), std::string::npos);
}

}  // namespace
}  // namespace warm_test
