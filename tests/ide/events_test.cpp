// qlaunch --events: one JSON object per line, in the order things happen.
#include "launch_fixture.h"

#include <nlohmann/json.hpp>

#include <signal.h>

#include <cstdio>
#include <thread>

namespace ide_test {
namespace {

using IdeEvents = LaunchTest;

// Each event of `out` in short: its kind and the fields a launch fixes (the
// pid and the reply channel's handle in lparam vary from run to run).
std::vector<std::string> summary(const std::string& out) {
    std::vector<std::string> events;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const auto event = nlohmann::json::parse(out.substr(at, end - at), nullptr, false);
        at = end + 1;
        if (!event.is_object() || !event.contains("event")) {
            events.push_back("not an event: " + out.substr(at, end - at));
            continue;
        }
        const std::string kind = event["event"];
        std::string text = kind;
        if (kind == "started") {
            text += event["pid"].is_number_unsigned() && event["pid"] > 0 ? "" : " without a pid";
        } else if (kind == "output") {
            text += " " + event["line"].get<std::string>();
            if (event.contains("base64")) text += " base64=" + event["base64"].get<std::string>();
        } else if (kind == "completion") {
            text += " " + event["message"].dump() + " " + event["wparam"].dump();
        } else if (kind == "exit") {
            text += " " + event["return_code"].dump() + " " + event["exit_code"].dump();
        }
        events.push_back(text);
    }
    return events;
}

// Whether no live process is left in process group `group` (zombies do
// not count: a reaper may be slow to take them) within twenty seconds.
bool group_gone(pid_t group) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        bool live = false;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream in(entry.path() / "stat");
            std::string stat;
            std::getline(in, stat);
            const size_t name_end = stat.rfind(')');
            if (name_end == std::string::npos) continue;
            char state = 0;
            int parent = 0, process_group = 0;
            if (std::sscanf(stat.c_str() + name_end + 1, " %c %d %d", &state, &parent,
                            &process_group) == 3 &&
                process_group == group && state != 'Z') {
                live = true;
            }
        }
        if (!live) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(IdeEvents, EachLaunchGivesItsSequenceOfEvents) {
    const bool forwarding = fs::exists(build / "lib/quendar/velkhall.so") &&
                            fs::exists(build / "standins/children/waitrun.so");
    const std::string child = (build / "standins/children_child").string();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> events;
        bool needs_forwarding = false;
    };
    const Case cases[] = {
        {{"--no-link", "showcl", "a", "rc=3"},
         {"started", "output showcl:[a rc=3]", "completion 8193 0", "exit 3 3"}},
        {{"--no-link", "--no-report", "showcl", "lines=2", "rc=300"},
         {"started", "output showcl:[lines=2 rc=300]", "output line 1 of 2", "output line 2 of 2",
          "exit null 44"}},
        {{"--no-link", "crash"}, {"started", "exit null " + std::to_string(128 + SIGSEGV)}},
        {{"--no-link", "no-such-program"}, {"started", "completion 8193 0", "exit 114 114"}},
        // The command's lines, forwarded to the output window, come between
        // the program's own; a Latin-1 byte travels exactly in base64.
        {{"waitrun", child, "out=6f6e650d0a636166e90d0a exit=7"},
         {"started", "output one", "output caf\xc3\xa9 base64=Y2Fm6Q==",
          "output waitrun: status +0000000000 exit code 000000007", "completion 8193 0",
          "exit 7 7"},
         true},
    };
    for (const Case& c : cases) {
        if (c.needs_forwarding && !forwarding) continue;
        std::vector<std::string> args = {"--events"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Finished f = qlaunch(args, {"QUENDAR_PATH=" + (build / "standins/ide").string() + ":" +
                                    (build / "standins/children").string()});
        ASSERT_FALSE(f.timed_out);
        EXPECT_EQ(summary(f.out), c.events) << c.args.back() << "\n" << f.out << f.err;
    }
    EXPECT_EQ(desktop_entries(), 0u);
}

TEST_F(IdeEvents, LinesArriveWhileTheProgramStillRunsAndAStopEndsIt) {
    if (!fs::exists(build / "lib/quendar/velkhall.so") ||
        !fs::exists(build / "standins/children/waitrun.so"))
        GTEST_SKIP() << "no output window module or no cobc";
    // "first" CR LF, then a minute of nothing.
    Child q({qlaunch_path(), "--events", "waitrun", (build / "standins/children_child").string(),
             "out=66697273740d0a sleep=60000"},
            environment({"QUENDAR_PATH=" + (build / "standins/children").string()}));
    const std::string seen = q.read_until("\"first\"", std::chrono::seconds(10));
    ASSERT_NE(seen.find("{\"event\":\"output\",\"line\":\"first\"}"), std::string::npos) << seen;
    const auto started = nlohmann::json::parse(seen.substr(0, seen.find('\n')), nullptr, false);
    ASSERT_TRUE(started.is_object() && started["pid"].is_number()) << seen;
    const pid_t launcher = started["pid"];
    kill(q.pid(), SIGTERM);
    Finished f = q.finish(std::chrono::seconds(10));
    ASSERT_FALSE(f.timed_out);
    EXPECT_TRUE(summary(seen + f.out).back().starts_with("exit null ")) << f.out;
    // Not on a terminal, the launcher leads a group of its own: the command
    // it waited for went with it.
    EXPECT_TRUE(group_gone(launcher)) << "a process of the launch is left";
}

}  // namespace
}  // namespace ide_test
