// Program storage: spaces, then initial values, once, whoever comes first.
#include "fixture.h"

#include <rts/rts.h>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts across every program that uses Fields, so the test that expects exactly 1 needs no other
// such program to have been set up before it.
std::atomic<int> initialisations{0};

struct Fields {
    char name[12];
    int32_t counter;
    char untouched[5];
    static void set_initial_values(Fields& f) {
        initialisations.fetch_add(1);
        // Slow on purpose: other threads must wait, not see half a set-up.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The text fills all 12 bytes and leaves no room for a NUL, so readers must pass the
        // length. The member untouched is deliberately not set, to show what the storage held
        // beforehand.
        std::memcpy(f.name, "wctrlthread ", 12);
        f.counter = 7;
    }
};

TEST(Storage, SetUpOnceWhenEightThreadsComeAtOnce) {
    static rts::Program<Fields> program("EIGHT", {}, nullptr);
    EXPECT_FALSE(program.is_set_up());
    constexpr int threads = 8;
    // Releases the threads together, so that their first uses of the storage overlap during the 20
    // ms set-up.
    std::barrier start(threads);
    std::vector<Fields> seen(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            start.arrive_and_wait();
            // Copies the storage as soon as data() returns, which would reveal a half-finished
            // set-up. Each thread writes its own element, so the vector needs no lock.
            seen[i] = program.data();
        });
    }
    for (auto& t : workers) t.join();
    EXPECT_EQ(initialisations.load(), 1);
    EXPECT_TRUE(program.is_set_up());
    for (const Fields& f : seen) {
        EXPECT_EQ(std::string(f.name, 12), "wctrlthread ");
        EXPECT_EQ(f.counter, 7);
        EXPECT_EQ(std::string(f.untouched, 5), "     ");  // no initial value: spaces
    }
}

// The same through the call facility: eight first calls of a registered entry
// at once; each enters only after the one set-up is complete.
TEST(Storage, FirstCallsFromEightThreadsSetUpOnceBeforeEntering) {
    rts_test::ensure_registry();
    // The test is meaningful only if nothing in this process has called slow_set_up before.
    ASSERT_FALSE(rts_test::slow_program().is_set_up());
    constexpr int threads = 8;
    std::barrier start(threads);
    std::vector<int32_t> results(threads, 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            // Being static, the one call site is shared by the eight threads, so its first use is
            // contended as well.
            static rts::CallSite site("slow_set_up");
            start.arrive_and_wait();
            results[i] = rts::call(site).value;
        });
    }
    for (auto& t : workers) t.join();
    EXPECT_EQ(rts_test::slow_set_ups(), 1);
    for (int32_t r : results) EXPECT_EQ(r, 7);
    const rts_test::SlowStorage& s = rts_test::slow_program().data();
    EXPECT_EQ(std::string(s.untouched, 5), "     ");
}

TEST(Storage, ProgramLockIsHeldByOneThreadAtATime) {
    static rts::Program<Fields> program("LOCKED", {}, nullptr);
    EXPECT_EQ(rts::CBL_THREAD_PROG_LOCK(program), 0);
    std::atomic<bool> got{false};
    // Blocks in its lock call until the main thread unlocks; got turns true only after that.
    std::thread other([&] {
        rts::CBL_THREAD_PROG_LOCK(program);
        got = true;
        rts::CBL_THREAD_PROG_UNLOCK(program);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(got.load());
    // Must come before the join, or the two threads would wait for each other forever.
    EXPECT_EQ(rts::CBL_THREAD_PROG_UNLOCK(program), 0);
    other.join();
    EXPECT_TRUE(got.load());
}

}  // namespace
