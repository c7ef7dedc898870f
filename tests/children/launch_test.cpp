// The launch entries: command line, environment, exit codes and process ids,
// the plain launch, refused parameters, failed set-ups and leaks over many
// launches.
#include "children_support.h"

#include <routines/entries.h>
#include <routines/frame.h>

#include <win32/kernel.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace children_test;

routines::Storage& storage() { return routines::program().data(); }

class Launch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { prepare(); }
    void SetUp() override { reset_window(Window::record); }
};

constexpr const char* missing_program = "/nonexistent/children-missing-tool";

std::string out_bytes(std::string_view bytes) { return "out=" + hex(bytes); }

TEST_F(Launch, CommandLineIsProgramSpaceArgumentsNul) {
    struct Case {
        const char* program;
        const char* arguments;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"tool.exe", "a b", std::string("tool.exe a b\0", 13)},
        {"tool.exe", "", std::string("tool.exe \0", 10)},
    };
    for (const Case& c : cases) {
        void* environment = nullptr;
        EXPECT_EQ(SPAWNEXE("", c.program, c.arguments, "", &environment), 1);  // no such program
        EXPECT_EQ(std::string(storage().launch.command_line, c.line.size()), c.line);
    }
}

TEST_F(Launch, EnvironmentIsTheLaunchersOwnOrTheGivenBlock) {
    setenv("CHILDREN_MARK", "launcher", 1);
    char block[] = "CHILDREN_MARK=given\0OTHER=1\0";
    EXPECT_EQ(wait_child("env=CHILDREN_MARK").status, 0);
    EXPECT_EQ(wait_child("env=CHILDREN_MARK env=OTHER", block).status, 0);
    EXPECT_EQ(storage().launch.environment, static_cast<void*>(block));
    EXPECT_EQ(received_lines(),
              (std::vector<std::string>{"CHILDREN_MARK=launcher", "CHILDREN_MARK=given", "OTHER=1"}));
}

TEST_F(Launch, ExitCodeIsBigEndianInWaitexeAndNativeInTheSavedCode) {
    const std::string program = child_program();
    void* environment = nullptr;
    uint8_t exit_code[4] = {};
    EXPECT_EQ(WAITEXE("", program.c_str(), "exit=1", "", &environment, exit_code), 0);
    EXPECT_EQ(std::vector<uint8_t>(exit_code, exit_code + 4), (std::vector<uint8_t>{0, 0, 0, 1}));
    uint8_t saved[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    AGETLASTRETURNCODEFROMWAITCH(reinterpret_cast<uint32_t*>(saved));
    EXPECT_EQ(std::vector<uint8_t>(saved, saved + 4), (std::vector<uint8_t>{1, 0, 0, 0}));
}

// A child on this platform ends with at most 8 bits, so the wide codes are
// put in the saved exit code, which a launch whose child is not created
// hands out again.
TEST_F(Launch, WaitexeReducesTheExitCodeModuloOneBillion) {
    struct Case {
        uint32_t saved, reduced;
    };
    for (const Case c : {Case{0xFFFFFFFF, 294'967'295}, Case{3'221'225'477u, 221'225'477},
                         Case{1'000'000'000, 0}, Case{999'999'999, 999'999'999}}) {
        storage().launch.saved_exit_code = c.saved;
        void* environment = nullptr;
        uint8_t exit_code[4];
        EXPECT_EQ(WAITEXE("", missing_program, "", "", &environment, exit_code), 1);
        EXPECT_EQ(uint32_t{exit_code[0]} << 24 | uint32_t{exit_code[1]} << 16 |
                      uint32_t{exit_code[2]} << 8 | exit_code[3],
                  c.reduced);
        uint32_t saved = 0;
        AGETLASTRETURNCODEFROMWAITCH(&saved);
        EXPECT_EQ(saved, c.saved);
    }
}

TEST_F(Launch, VkstartexeAndSinglexeReturnAfterTheChildHasEnded) {
    using Entry = int32_t (*)(const char*, const char*, const char*, const char*, void**, uint32_t*);
    for (Entry entry : {&VKSTARTEXE, &SINGLEXE}) {
        const std::string program = child_program();
        void* environment = nullptr;
        uint32_t process_id = 0;
        EXPECT_EQ(entry("", program.c_str(), "sleep=100 exit=6", "", &environment, &process_id), 0);
        ASSERT_GT(process_id, 0u);
        EXPECT_EQ(kill(static_cast<pid_t>(process_id), 0), -1);
        EXPECT_EQ(errno, ESRCH);
        uint32_t saved = 0;
        AGETLASTRETURNCODEFROMWAITCH(&saved);
        EXPECT_EQ(saved, 6u);
    }
}

// Launches from several threads at once take turns: each gets its own exit
// code and every one of its lines, none of another launch's between them.
TEST_F(Launch, LaunchesFromSeveralThreadsAtOnceTakeTurns) {
    constexpr int threads = 4;
    constexpr int launches = 5;
    constexpr int lines = 300;
    const std::string program = child_program();
    std::vector<std::vector<uint32_t>> exit_codes(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            const std::string operations =
                "rep=" + std::to_string(lines) + "," + hex("thread" + std::to_string(t) + "\n") +
                " exit=" + std::to_string(10 + t);
            for (int i = 0; i < launches; ++i) {
                void* environment = nullptr;
                uint8_t exit_code[4] = {};
                uint32_t process_id = 0;
                if (i % 2 == 0) {
                    WAITEXE("", program.c_str(), operations.c_str(), "", &environment, exit_code);
                    exit_codes[t].push_back(exit_code[3]);
                } else {
                    SPAWNEXE("", "/bin/true", "", "", &environment);
                    VKSTARTEXE("", program.c_str(), operations.c_str(), "", &environment, &process_id);
                }
            }
        });
    }
    for (std::thread& r : running) r.join();
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(exit_codes[t], std::vector<uint32_t>((launches + 1) / 2, 10u + t)) << "thread " << t;
    }
    // In runs of whole launches.
    const std::vector<std::string>& got = received_lines();
    ASSERT_EQ(got.size(), size_t{threads} * launches * lines);
    for (size_t run = 0; run < got.size(); run += lines) {
        for (size_t i = run; i < run + lines; ++i) ASSERT_EQ(got[i], got[run]) << "line " << i;
    }
    EXPECT_FALSE(zombie_left());
}

// A launch from inside another on the same thread (here from the output
// window's procedure) would wait for its own turn for ever; it is refused and
// the outer launch goes on.
TEST_F(Launch, ALaunchInsideALaunchOnTheSameThreadIsRefused) {
    reset_window(Window::launch_inside);
    const Waited w = wait_child(out_bytes("a\nb\n") + " exit=3");
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.exit_code, 3u);
    EXPECT_EQ(received_lines(), (std::vector<std::string>{"a", "inside:1", "b", "inside:1"}));
}

TEST_F(Launch, SpawnexeReturnsAtOnceAndKeepsTheSavedExitCode) {
    EXPECT_EQ(wait_child("exit=7").exit_code, 7u);
    const std::string program = child_program();
    void* environment = nullptr;
    EXPECT_EQ(SPAWNEXE("", program.c_str(), "sleep=30000", "", &environment), 0);
    const pid_t child = static_cast<pid_t>(storage().launch.process_information.dwProcessId);
    ASSERT_GT(child, 0);
    EXPECT_EQ(kill(child, 0), 0) << "the plain launch waited for its child";
    EXPECT_EQ(storage().launch.redirect_flag, 'n');
    uint32_t saved = 0;
    AGETLASTRETURNCODEFROMWAITCH(&saved);
    EXPECT_EQ(saved, 7u);
    kill(child, SIGKILL);
}

TEST_F(Launch, AMissingProgramGivesStatusOneAndProcessIdZero) {
    void* environment = nullptr;
    uint8_t exit_code[4];
    for (auto entry : {&VKSTARTEXE, &SINGLEXE}) {
        uint32_t process_id = 0xEEEE;
        EXPECT_EQ(entry("", missing_program, "a", "", &environment, &process_id), 1);
        EXPECT_EQ(process_id, 0u);
    }
    EXPECT_EQ(WAITEXE("", missing_program, "", "", &environment, exit_code), 1);
    EXPECT_EQ(SPAWNEXE("", missing_program, "", "", &environment), 1);
    EXPECT_FALSE(zombie_left());
}

TEST_F(Launch, StopsessionsAndVkexestatusChangeOnlyTheStatusWord) {
    for (auto entry : {&STOPSESSIONS, &VKEXESTATUS}) {
        routines::Storage& s = storage();
        s.status = 1;
        std::vector<uint8_t> before(sizeof s);
        std::memcpy(before.data(), &s, sizeof s);
        EXPECT_EQ(entry(), 0);
        EXPECT_EQ(s.status, 0);
        s.status = 1;
        EXPECT_EQ(std::memcmp(before.data(), &s, sizeof s), 0);
    }
}

// Too long a command line is refused before anything is touched; items
// without a NUL are read no further than the line has room for (the items
// here are heap blocks of exactly that size, so a read past it is caught by
// the address sanitizer).
TEST_F(Launch, ParametersThatDoNotFitTheCommandLineAreRefused) {
    struct Case {
        const char* what;
        std::string program;  // the bytes of the item, NUL included where there is one
        std::string arguments;
        bool built;
    };
    const std::string nul(1, '\0');
    const std::vector<Case> cases = {
        {"a program of 1022 characters fits exactly", std::string(1022, 'p') + nul, nul, true},
        {"a program of 1023 characters", std::string(1023, 'p') + nul, nul, false},
        {"a program of 1500 characters", std::string(1500, 'p') + nul, nul, false},
        {"a program without a NUL", std::string(1023, 'p'), nul, false},
        {"arguments without a NUL", "x" + nul, std::string(1022, 'a'), false},
        {"arguments one byte too long", "x" + nul, std::string(1022, 'a') + nul, false},
    };
    for (const Case& c : cases) {
        routines::Storage& s = storage();
        std::memset(s.launch.command_line, '#', sizeof s.launch.command_line);
        const std::vector<char> program(c.program.begin(), c.program.end());
        const std::vector<char> arguments(c.arguments.begin(), c.arguments.end());
        const int before = open_descriptors();
        void* environment = nullptr;
        uint32_t process_id = 0xEEEE;
        // No such program either way: status 1.
        EXPECT_EQ(VKSTARTEXE("", program.data(), arguments.data(), "", &environment, &process_id), 1)
            << c.what;
        EXPECT_EQ(process_id, 0u) << c.what;
        EXPECT_EQ(open_descriptors(), before) << c.what;
        const std::string line(s.launch.command_line, sizeof s.launch.command_line);
        EXPECT_EQ(line == std::string(sizeof s.launch.command_line, '#'), !c.built) << c.what;
    }
}

TEST_F(Launch, TheLongestCommandLineFillsTheRecordExactly) {
    routines::Storage& s = storage();
    const std::string program(1022, 'p');
    void* environment = nullptr;
    EXPECT_EQ(SPAWNEXE("", program.c_str(), "", "", &environment), 1);
    EXPECT_EQ(std::string(s.launch.command_line, 1024), program + " " + std::string(1, '\0'));
}

// Descriptors left free: none, one pipe's worth, both pipes but not the copy.
TEST_F(Launch, AFailedSetUpRestoresTheStandardHandlesAndLeavesNoPipe) {
    EXPECT_EQ(wait_child("exit=0").status, 0);  // whatever the layers open once is open now
    for (int free_descriptors : {0, 1, 2, 3, 4}) {
        const win32::HANDLE input = win32::GetStdHandle(win32::STD_INPUT_HANDLE);
        const win32::HANDLE output = win32::GetStdHandle(win32::STD_OUTPUT_HANDLE);
        const win32::HANDLE error = win32::GetStdHandle(win32::STD_ERROR_HANDLE);
        const int before = open_descriptors();
        rlimit saved{};
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit low = saved;
        low.rlim_cur = static_cast<rlim_t>(before + 64);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        std::vector<int> fillers;
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
        for (int i = 0; i < free_descriptors && !fillers.empty(); ++i) {
            close(fillers.back());
            fillers.pop_back();
        }
        const Waited w = wait_child("exit=0");
        for (int fd : fillers) close(fd);
        setrlimit(RLIMIT_NOFILE, &saved);
        EXPECT_EQ(w.status, 1) << free_descriptors;
        EXPECT_EQ(win32::GetStdHandle(win32::STD_INPUT_HANDLE), input) << free_descriptors;
        EXPECT_EQ(win32::GetStdHandle(win32::STD_OUTPUT_HANDLE), output) << free_descriptors;
        EXPECT_EQ(win32::GetStdHandle(win32::STD_ERROR_HANDLE), error) << free_descriptors;
        EXPECT_EQ(open_descriptors(), before) << free_descriptors;
        EXPECT_FALSE(zombie_left());
    }
    EXPECT_EQ(wait_child("exit=0").status, 0);  // and the next launch works
}

// The window frees every block it is sent; what the launches themselves
// allocate must be given back too. The layers' tables reach their size in
// the first round, so the second round must not grow the heap at all.
// (Under the address sanitizer the heap figures read 0, and its leak check
// takes over.)
TEST_F(Launch, TwoHundredLaunchesLeaveNoDescriptorMemoryOrZombie) {
    reset_window(Window::count_only);
    const std::string program = child_program();
    const std::string operations = "out=" + hex("line\r\n");
    void* environment = nullptr;
    EXPECT_EQ(wait_child(operations).status, 0);  // whatever the layers open once is open now
    const int before = open_descriptors();
    size_t heap_after_round[2] = {};
    for (size_t& heap : heap_after_round) {
        reset_window(Window::count_only);
        for (int i = 0; i < 200; ++i) {
            uint8_t exit_code[4];
            uint32_t process_id = 0;
            if (i % 2 == 0) {
                ASSERT_EQ(WAITEXE("", program.c_str(), operations.c_str(), "", &environment, exit_code), 0);
            } else {
                ASSERT_EQ(VKSTARTEXE("", program.c_str(), operations.c_str(), "", &environment, &process_id), 0);
            }
        }
        EXPECT_EQ(received_count(), 200u);
        EXPECT_EQ(open_descriptors(), before);
        EXPECT_FALSE(zombie_left());
        heap = mallinfo2().uordblks;
    }
    // A leaked block per launch would be 200 of them.
    EXPECT_LT(heap_after_round[1], heap_after_round[0] + 1024);
}

}  // namespace
