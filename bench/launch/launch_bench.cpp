// Whole-process costs of a launch, each run one process started and reaped:
// a trivial C program through qlaunch --no-link against a process that only
// dlopens and calls it, and against two C processes that do no more than a
// launch's hand-offs; a trivial COBOL program through qlaunch against cobcrun
// running the same module; and the start-up of qlaunch and wexec with their
// own libstdc++ and with the shared one. Run with random interleaving (see
// scripts/bench-launch.sh) so that the commands share the machine's drift.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

// Runs argv as one whole process with the environment `envp`, output to
// /dev/null; its exit code, or -1 when it could not be started or did not
// exit normally.
int run_process(const std::vector<std::string>& argv, char** envp) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Only the standard descriptors, as from a shell: descriptors the
    // benchmark itself inherited would be handed on to every launcher.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Our environment, with QUENDAR_DESKTOP naming `desktop` unless that is empty.
std::vector<std::string> environment_with_desktop(const std::string& desktop) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (desktop.empty() || std::string_view(*entry).substr(0, 16) != "QUENDAR_DESKTOP=")
            result.emplace_back(*entry);
    }
    if (!desktop.empty()) result.push_back("QUENDAR_DESKTOP=" + desktop);
    return result;
}

void whole_process(benchmark::State& state, std::vector<std::string> argv, int expected,
                   std::string desktop) {
    std::vector<std::string> variables = environment_with_desktop(desktop);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    for (auto _ : state) {
        if (run_process(argv, envp.data()) != expected) {
            state.SkipWithError(("failed: " + argv[0]).c_str());
            break;
        }
    }
}

void add(const char* name, std::vector<std::string> argv, int expected = 0,
         std::string desktop = {}) {
    benchmark::RegisterBenchmark(name, whole_process, std::move(argv), expected, std::move(desktop))
        ->Iterations(1)
        ->Repetitions(60)
        ->ReportAggregatesOnly(true)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
    // A desktop of the benchmark's own, so that its windows meet nobody's:
    // in memory as the system's fallback (or a session's runtime directory)
    // puts it, and one in /tmp, on this machine's disk.
    char desktop[] = "/dev/shm/quendar-bench-desktop-XXXXXX";
    char disk_desktop[] = "/tmp/quendar-bench-desktop-XXXXXX";
    if (mkdtemp(disk_desktop) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const bool in_memory = mkdtemp(desktop) != nullptr;
    setenv("QUENDAR_DESKTOP", in_memory ? desktop : disk_desktop, 1);
    setenv("COB_LIBRARY_PATH", BENCH_DIR, 1);

    const std::string trivial = BENCH_DIR "/trivial.so";
    const std::string cobol = BENCH_DIR "/trivialcob.so";
    add("c/qlaunch_no_link", {QLAUNCH, "--no-link", trivial});
    add("c/dlopen_call", {DLCALL, trivial, "trivial"});
    // The floor of any launch by two processes: the same hand-offs in C.
    add("c/two_process_floor", {TWO_PROCESS, trivial, "trivial"});
    add("cobol/qlaunch", {QLAUNCH, cobol});
    add("cobol/qlaunch_no_link", {QLAUNCH, "--no-link", cobol});
    add("cobol/cobcrun", {COBCRUN, "trivialcob"});
    // The same launches with wexec linked with the shared libstdc++.
    add("c/qlaunch_no_link_wexec_shared", {QLAUNCH_BESIDE_SHARED_WEXEC, "--no-link", trivial});
    add("cobol/qlaunch_wexec_shared", {QLAUNCH_BESIDE_SHARED_WEXEC, cobol});
    // The same launches with the desktop on disk.
    if (in_memory) {
        add("c/qlaunch_no_link_desktop_on_disk", {QLAUNCH, "--no-link", trivial}, 0, disk_desktop);
        add("cobol/qlaunch_desktop_on_disk", {QLAUNCH, cobol}, 0, disk_desktop);
    }
    // Start-up alone: qlaunch's usage, and wexec's stand-alone message (exit
    // 1), each with either libstdc++.
    add("start/qlaunch", {QLAUNCH, "--help"});
    add("start/qlaunch_shared", {QLAUNCH_SHARED, "--help"});
    add("start/wexec", {WEXEC}, 1);
    add("start/wexec_shared", {WEXEC_SHARED}, 1);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(disk_desktop);
    if (in_memory) std::filesystem::remove_all(desktop);
    return 0;
}
