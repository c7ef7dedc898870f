// STARTTHREAD against a library that provides wctrlthread, one whose
// wctrlthread is data, and none; VKGETENV.
#include <routines/entries.h>
#include <routines/frame.h>
#include <rts/rts.h>
#include <win32/kernel.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Loads a program library the way a program does: by calling it by name.
void load_library(const char* path) {
    const rts::CallResult r = rts::call_field(path, std::strlen(path));
    ASSERT_TRUE(r.ran) << path;
}

// The stand-in's record of wctrlthread runs.
class ThreadLib {
public:
    ThreadLib() {
        load_library(THREADLIB);
        hold_ = reinterpret_cast<void (*)(int)>(entry("threadlib_hold"));
        wait_ = reinterpret_cast<int64_t (*)(uint32_t, int)>(entry("threadlib_wait"));
        runs_ = reinterpret_cast<int (*)()>(entry("threadlib_runs"));
    }
    ~ThreadLib() {
        if (hold_ != nullptr) hold_(0);
    }
    void hold(bool on) { hold_(on ? 1 : 0); }
    // The thread id of the run with `argument`, or 0 when none came within
    // ten seconds.
    int64_t ran_with(uint32_t argument) { return wait_(argument, 10'000); }
    // Whether a run with `argument` has recorded itself by now.
    bool has_run(uint32_t argument) { return wait_(argument, 0) != 0; }
    // How many runs have recorded themselves by now, whatever their argument.
    int runs() { return runs_(); }

private:
    static void* entry(const char* name) {
        void* address = rts::entry_address(name, std::strlen(name));
        EXPECT_NE(address, nullptr) << name;
        return address;
    }
    void (*hold_)(int) = nullptr;
    int64_t (*wait_)(uint32_t, int) = nullptr;
    int (*runs_)() = nullptr;
};

size_t thread_count() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

TEST(StartThread, ArgumentDigitsReachTheThread) {
    ThreadLib lib;
    struct Case {
        const char* digits;
        uint32_t argument;
    };
    const Case cases[] = {{"00000000", 0}, {"00001234", 1234}, {"99999999", 99'999'999}};
    for (const Case& c : cases) {
        EXPECT_EQ(STARTTHREAD(c.digits), 0) << c.digits;
        const int64_t thread = lib.ran_with(c.argument);
        EXPECT_NE(thread, 0) << c.digits;
        EXPECT_NE(thread, gettid()) << c.digits;
    }
}

TEST(StartThread, TwoCallsStartTwoThreadsEachWithItsArgument) {
    ThreadLib lib;
    // Held threads cannot have finished: STARTTHREAD returns without waiting.
    lib.hold(true);
    ASSERT_EQ(STARTTHREAD("00000011"), 0);
    ASSERT_EQ(STARTTHREAD("00000022"), 0);
    EXPECT_FALSE(lib.has_run(11));
    EXPECT_FALSE(lib.has_run(22));
    lib.hold(false);
    const int64_t first = lib.ran_with(11), second = lib.ran_with(22);
    EXPECT_NE(first, 0);
    EXPECT_NE(second, 0);
    EXPECT_NE(first, second);
}

// Programs on several threads starting threads at once: every argument
// reaches a thread of its own.
TEST(StartThread, CallsFromSeveralThreadsAtOnceKeepTheirArguments) {
    ThreadLib lib;
    constexpr int callers = 4, calls_each = 5;
    std::vector<std::thread> threads;
    std::vector<int> refused(callers, 0);
    for (int t = 0; t < callers; ++t) {
        threads.emplace_back([t, &refused] {
            for (int i = 0; i < calls_each; ++i) {
                char digits[12];
                std::snprintf(digits, sizeof digits, "%08d", 500 + t * 10 + i);
                if (STARTTHREAD(digits) != 0) ++refused[t];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(refused, std::vector<int>(callers, 0));
    for (int t = 0; t < callers; ++t)
        for (int i = 0; i < calls_each; ++i)
            EXPECT_NE(lib.ran_with(static_cast<uint32_t>(500 + t * 10 + i)), 0) << t << ' ' << i;
}

// A program calls STARTTHREAD by name with its 8-digit numeric item.
TEST(StartThread, CalledByNameWithANumericTextItem) {
    ThreadLib lib;
    char digits[8] = {'0', '0', '0', '4', '3', '2', '1', '0'};  // no NUL
    static rts::CallSite start_thread("STARTTHREAD");
    const rts::CallResult r = rts::call(
        start_thread, {rts::by_reference(digits, rts::Element{8, rts::kind::numeric_text,
                                                              rts::passing::by_reference, 8,
                                                              0x14})});
    EXPECT_EQ(r.value, 0);
    EXPECT_NE(lib.ran_with(43210), 0);
}

// Each case runs in a fresh process, where no wctrlthread but the one it
// loads is known.
class StartThreadDeathTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Exits 0 when STARTTHREAD gave 1 and no thread appeared.
[[noreturn]] void expect_refused(const char* digits) {
    const size_t before = thread_count();
    const int32_t status = STARTTHREAD(digits);
    _exit(status == 1 && thread_count() == before ? 0 : 1);
}

TEST_F(StartThreadDeathTest, NoEntryGivesOneAndNoThread) {
    EXPECT_EXIT(expect_refused("00000001"), testing::ExitedWithCode(0), "");
}

TEST_F(StartThreadDeathTest, EntryThatIsDataGivesOneAndNoThread) {
    EXPECT_EXIT(
        {
            load_library(THREADDATA);
            expect_refused("00000001");
        },
        testing::ExitedWithCode(0), "");
}

TEST(StartThread, CharactersOtherThanDigitsGiveOneAndNoThread) {
    ThreadLib lib;
    const int before = lib.runs();
    for (const char* text : {"0000ABCD", "        ", "-0000001", "1234567 ", "0000 123"}) {
        EXPECT_EQ(STARTTHREAD(text), 1) << '"' << text << '"';
    }
    // None of them ran: a good argument after them is the only new run.
    EXPECT_EQ(STARTTHREAD("00000077"), 0);
    EXPECT_NE(lib.ran_with(77), 0);
    EXPECT_EQ(lib.runs(), before + 1);
}

// The variables of an environment block, in order.
std::vector<std::string> variables(const char* block) {
    std::vector<std::string> list;
    for (const char* p = block; *p != '\0'; p += std::strlen(p) + 1) list.emplace_back(p);
    return list;
}

TEST(GetEnvironment, EachCallGivesABlockOfTheProcessVariables) {
    setenv("WINENUM_PROBE", "two words = x", 1);
    char* first = VKGETENV();
    char* second = VKGETENV();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    const auto listed = variables(second);
    EXPECT_EQ(variables(first), listed);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "WINENUM_PROBE=two words = x"),
              listed.end());
    size_t count = 0;
    for (char** e = environ; *e != nullptr; ++e) ++count;
    EXPECT_EQ(listed.size(), count);
    // The launch entries take the last block from here.
    EXPECT_EQ(routines::program().data().launch.environment, second);
    win32::FreeEnvironmentStringsA(first);
    win32::FreeEnvironmentStringsA(second);
}

// VKGETENV's result is an address, whole on this 64-bit platform, also when a
// program takes it through the call facility.
TEST(GetEnvironment, CalledByNameGivesTheWholeAddress) {
    setenv("WINENUM_PROBE", "by name", 1);
    static rts::CallSite get_environment("VKGETENV");
    const rts::CallResult r = rts::call(get_environment);
    ASSERT_TRUE(r.ran);
    char* block = reinterpret_cast<char*>(r.raw);
    EXPECT_EQ(block, routines::program().data().launch.environment);
    const auto listed = variables(block);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "WINENUM_PROBE=by name"), listed.end());
    win32::FreeEnvironmentStringsA(block);
}

}  // namespace
