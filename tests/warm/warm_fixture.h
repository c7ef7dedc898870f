// What the launch server tests share: a private desktop with a server of
// its own (started as an IDE side would, with qlaunch --serve), launches
// through it and as usual, and the server's children as the kernel lists
// them.
#pragma once

#include "launch_fixture.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <thread>

namespace warm_test {

using namespace ide_test;

class WarmTest : public LaunchTest {
protected:
    void SetUp() override {
        LaunchTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(start_server());
    }
    void TearDown() override {
        stop_server();
        LaunchTest::TearDown();
    }

    // Every launch of a test shares these settings, warm or not; the
    // server starts with them too.
    std::vector<std::string> settings(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> env = {"COB_FILE_PATH=" + tmp.string(),
                                        "PROBE_PGID=" + std::to_string(::getpgrp())};
        env.insert(env.end(), extra.begin(), extra.end());
        return environment(env);
    }

    void start_server() {
        Finished started = run({qlaunch_path(), "--serve"}, settings());
        ASSERT_EQ(started.exit_code, 0) << started.err;
        socket_path = started.out.substr(0, started.out.find('\n'));
        ASSERT_EQ(socket_path, (tmp / "desktop/launch-server").string());
        server = peer_of(socket_path);
        ASSERT_GT(server, 0);
        // Its one child before any launch is the process with libcob
        // started ahead, which it forks once it listens.
        std::vector<pid_t> first = children_of(server);
        for (int i = 0; i < 500 && first.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            first = children_of(server);
        }
        ASSERT_EQ(first.size(), 1u);
        started_ahead = first[0];
    }

    void stop_server() {
        if (server <= 0) return;
        int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, server, 0));
        ::kill(server, SIGTERM);
        if (pidfd >= 0) {
            pollfd gone{pidfd, POLLIN, 0};
            ::poll(&gone, 1, 5000);
            ::close(pidfd);
        }
        server = 0;
    }

    // The process listening at `path`, by its credentials.
    static pid_t peer_of(const std::string& path) {
        int s = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockopt(s, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
            peer.pid = -1;
        }
        ::close(s);
        return peer.pid;
    }

    std::string program(const std::string& name) const { return (build / "standins/warm" / name).string(); }
    std::string cobol(const std::string& name) const { return (build / "standins/cobol" / name).string(); }

    // qlaunch --json of `args`, warm or as usual, with the test's settings.
    Finished launch(bool warm, std::vector<std::string> args, const std::vector<std::string>& extra = {}) {
        args.insert(args.begin(), "--json");
        if (warm) args.insert(args.begin(), "--warm");
        args.insert(args.begin(), qlaunch_path());
        return run(args, settings(extra), std::chrono::seconds(60));
    }

    // qlaunch's report without the words on how the launch was started.
    static std::string without_warm(std::string json) {
        return std::regex_replace(json, std::regex(R"(, "warm": (true|false(, "warm_fallback": "[^"]*")?))"), "");
    }

    // The children of `parent` that are still there, each with its name; a
    // child reaped between the listing and the read of its name is not
    // (a keeper ending just then had no name and counted as a launch).
    static std::vector<std::pair<pid_t, std::string>> named_children(pid_t parent) {
        std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
        std::vector<std::pair<pid_t, std::string>> children;
        for (pid_t p; in >> p;) {
            std::ifstream comm("/proc/" + std::to_string(p) + "/comm");
            std::string name;
            if (std::getline(comm, name)) children.emplace_back(p, name);
        }
        return children;
    }

    // The children forked ahead of a request that still wait for one are
    // left out: they are no launches yet; so are the processes that keep a
    // launch's memory until just after it has ended.
    static std::vector<pid_t> children_of(pid_t parent) {
        std::vector<pid_t> pids;
        for (const auto& [pid, name] : named_children(parent)) {
            if (name != "spare launch" && name != "launch memory") pids.push_back(pid);
        }
        return pids;
    }

    // The launches running now: the server's children, and those of the
    // process it keeps with libcob started ahead. The server reaps a launch
    // before it reports its end, so none is left once the last has ended.
    std::vector<pid_t> launches() const {
        std::vector<pid_t> pids;
        for (pid_t child : children_of(server)) {
            if (child != started_ahead) pids.push_back(child);
        }
        if (started_ahead > 0) {
            for (pid_t child : children_of(started_ahead)) pids.push_back(child);
        }
        return pids;
    }

    // Each process's name and state, for a failure's message.
    static std::string described(const std::vector<pid_t>& pids) {
        std::string text;
        for (pid_t p : pids) {
            std::ifstream status("/proc/" + std::to_string(p) + "/status");
            std::string name, state;
            std::getline(status, name);
            std::getline(status, state);
            for (std::string line; state.rfind("State:", 0) != 0 && std::getline(status, line);) state = line;
            text += std::to_string(p) + " " + name + " " + state + "\n";
        }
        return text;
    }

    std::string server_log() const {
        std::ifstream in(tmp / "desktop/launch-server.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Waits up to ten seconds for `path` to exist.
    static bool wait_for_file(const fs::path& path) {
        for (int i = 0; i < 1000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(path);
    }

    std::string socket_path;
    pid_t server = 0;
    pid_t started_ahead = 0;
};

}  // namespace warm_test
