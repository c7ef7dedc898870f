// Costs of the desktop across processes: a posted message's round trip and
// EnumWindows over many windows of many owners. The helper processes are
// this binary started again in a helper mode, on a private desktop.
#include <win32/user.h>

#include "../../tests/support/private_desktop.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Measures two desktop operations between processes and reports the median and 99th percentile of
// the samples as counters. Each benchmark opens a private desktop, then starts helpers by spawning
// this same binary with --echo or --hold, which main turns into a helper's loop before the
// benchmark library sees the arguments. A helper prints one line when its windows exist, and the
// benchmark reads that line before timing anything. From then on the processes meet only through
// the desktop, by posted messages or by window enumeration.
extern char** environ;

using namespace win32;

namespace {

constexpr UINT echo_message = WM_USER + 1;

const char* self_path = nullptr;

LRESULT plain_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

void register_plain_class() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = plain_proc;
    wc.lpszClassName = "BenchClass";
    RegisterClassA(&wc);
}

HWND create_window(const std::string& title) {
    return CreateWindowExA(0, "BenchClass", title.c_str(), 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                           nullptr);
}

// Helper: one window that posts every message back to the window named in
// its wParam, until WM_QUIT. Prints its window's handle first.
int run_echo() {
    register_plain_class();
    HWND window = create_window("echo");
    std::printf("%u\n", window);
    // Standard output is a pipe here and so fully buffered; without the flush the parent would
    // block in read_line while this process blocks in GetMessageA.
    std::fflush(stdout);
    MSG m{};
    // GetMessageA gives 0 for WM_QUIT and -1 for an error, so either ends the loop. Messages go
    // straight back without DispatchMessageA.
    while (GetMessageA(&m, 0, 0, 0) > 0) {
        PostMessageA(static_cast<HWND>(m.wParam), m.message, m.wParam, m.lParam);
    }
    return 0;
}

// Helper: `count` windows, then waits for its standard input to close.
int run_hold(int count) {
    register_plain_class();
    for (int i = 0; i < count; ++i) {
        if (create_window("held " + std::to_string(i)) == 0) {
            // Leaving without the ready line closes the pipe, so the parent's read_line meets end
            // of file and throws instead of waiting.
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    // Bytes read are discarded; only end of file or an error ends the wait. The windows have to
    // stay in existence until then, since the parent counts them.
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}

using PrivateDesktop = test_support::ScopedDesktop;

// A helper process with a pipe each way; killed and reaped when dropped.
class Helper {
public:
    explicit Helper(std::vector<std::string> args) {
        int in[2], out[2];
        // Close-on-exec keeps these descriptors out of helpers started later; a copy of an earlier
        // helper's input end would hold off its end of file. The dup2 actions below give the child
        // its own 0 and 1 without that flag.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        args.insert(args.begin(), self_path);
        // The pointers are gathered only after the insertion above, which may move the strings;
        // args then has to stay unchanged until the spawn returns.
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        // The result is an error number, not -1 with errno; it is kept while the child's pipe ends
        // are closed and tested afterwards.
        int rc = ::posix_spawn(&pid_, self_path, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = ::fdopen(out[0], "r");
        if (rc != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start the helper");
        }
    }
    ~Helper() {
        ::close(to_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status;
            // A signal can interrupt the wait, so it is repeated until the child is reaped.
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        std::fclose(from_);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    std::string read_line() {
        char line[64] = "";
        if (std::fgets(line, sizeof line, from_) == nullptr) {
            throw std::runtime_error("the helper ended");
        }
        // Without a newline strcspn gives the string's length, and the write merely replaces the
        // terminator.
        line[std::strcspn(line, "\n")] = '\0';
        return line;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    FILE* from_ = nullptr;
};

// Reorders the samples and needs at least one. An even count gives the upper middle: of 4 samples,
// the one at index 2.
double median_of(std::vector<double>& samples) {
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

double percentile_of(std::vector<double>& samples, double p) {
    // For 200 samples and p = 0.99 the index is 198; the minimum keeps p = 1 on the last sample.
    size_t at = std::min(samples.size() - 1, static_cast<size_t>(p * samples.size()));
    std::nth_element(samples.begin(), samples.begin() + at, samples.end());
    return samples[at];
}

// Post to another process's window, which posts it back; GetMessageA here
// takes the answer. Counters: median and 99th percentile in microseconds.
void BM_PostRoundTrip(benchmark::State& state) {
    // Declared before the helper, so it is destroyed after the helper has been killed and reaped.
    PrivateDesktop desktop;
    register_plain_class();
    HWND mine = create_window("bench");
    Helper echo({"--echo"});
    HWND theirs = static_cast<HWND>(std::stoul(echo.read_line()));
    std::vector<double> samples;
    // Room for 1,048,576 samples, so that the vector does not reallocate between iterations up to
    // that count.
    samples.reserve(1 << 20);
    LPARAM sequence = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!PostMessageA(theirs, echo_message, mine, ++sequence)) {
            state.SkipWithError("PostMessageA failed");
            break;
        }
        MSG m{};
        // The echo returns lParam unchanged, so a match with the sequence number shows that this
        // answer belongs to the post just made.
        if (GetMessageA(&m, 0, 0, 0) != 1 || m.lParam != sequence) {
            state.SkipWithError("wrong answer");
            break;
        }
        std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        samples.push_back(took.count());
        // Manual time is given in seconds: 25 microseconds become 0.000025.
        state.SetIterationTime(took.count() / 1e6);
    }
    PostMessageA(theirs, WM_QUIT, 0, 0);
    if (!samples.empty()) {
        state.counters["median_us"] = median_of(samples);
        state.counters["p99_us"] = percentile_of(samples, 0.99);
    }
}
BENCHMARK(BM_PostRoundTrip)->UseManualTime()->MinTime(2.0);

// EnumWindows over windows of several processes, with a callback that only
// counts them.
void BM_EnumWindows(benchmark::State& state) {
    const int processes = static_cast<int>(state.range(0));
    const int per_process = static_cast<int>(state.range(1));
    PrivateDesktop desktop;
    std::vector<std::unique_ptr<Helper>> helpers;
    // All helpers are started before any is waited for, so they create their windows side by side.
    for (int i = 0; i < processes; ++i) {
        helpers.push_back(
            std::make_unique<Helper>(std::vector<std::string>{"--hold", std::to_string(per_process)}));
    }
    for (auto& h : helpers) {
        if (h->read_line() != "ready") {
            state.SkipWithError("a helper could not make its windows");
            return;
        }
    }
    std::vector<double> samples;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        int count = 0;
        // The counter's address travels through the LPARAM, as a lambda with captures could not
        // become the plain callback pointer. Returning TRUE keeps the enumeration going.
        EnumWindows(
            [](HWND, LPARAM lp) -> BOOL {
                ++*reinterpret_cast<int*>(lp);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&count));
        std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        // With the registered arguments this expects 10 * 20 = 200 windows, which holds only if
        // the desktop has no others.
        if (count != processes * per_process) {
            state.SkipWithError("EnumWindows missed windows");
            break;
        }
        samples.push_back(took.count());
        state.SetIterationTime(took.count() / 1e6);
    }
    if (!samples.empty()) {
        state.counters["median_us"] = median_of(samples);
        state.counters["p99_us"] = percentile_of(samples, 0.99);
    }
}
BENCHMARK(BM_EnumWindows)->Args({10, 20})->UseManualTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // Helper needs this path to start the binary again, so it is set before any benchmark runs.
    self_path = argv[0];
    if (argc >= 2 && std::strcmp(argv[1], "--echo") == 0) {
        return run_echo();
    }
    if (argc >= 3 && std::strcmp(argv[1], "--hold") == 0) {
        return run_hold(std::atoi(argv[2]));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
