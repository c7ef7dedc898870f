// The routine library's frame: the first-call initialisation under the
// program lock, the results of W32RTNS, the cancel entry and GETPROCESSID,
// and the descriptors as the call facility applies them.
#include <routines/entries.h>
#include <routines/frame.h>
#include <startup/registry.h>

#include <rts/rts.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <latch>
#include <mutex>
#include <string>
#include <thread>

namespace {

bool initialised() {
    return std::atomic_ref<uint8_t>(routines::program().data().initialised_marker).load() ==
           routines::initialised;
}

// Eight threads make their first library call while this thread holds the
// program lock: none of them gets past it, and none finds the marker set.
// Once the lock is free they all return their entry's result and the
// library is initialised. A later call does not take the lock at all.
// Empty when all held; else what did not.
std::string first_calls_from_eight_threads() {
    if (initialised()) return "the library was initialised before the first call";
    const uint32_t process_id = 0;
    uint32_t saved_exit_code = 0;
    const std::array<std::function<int32_t()>, 8> entries = {
        [] { return W32RTNS(); },
        [] { return CLEARSHAREDMEM(0); },
        [] { return FREESHAREDMEM(1); },
        [] { return WAITSHAREDMEM(2); },
        [] { return RELINQUISHSHAREDMEM(3); },
        [&] { return AGETLASTRETURNCODEFROMWAITCH(&saved_exit_code); },
        [] { return W32RTNS(); },
        // Its result is whatever status word another thread left.
        [&] { return GETPROCESSID(&process_id), 0; },
    };
    std::array<int32_t, 8> results;
    results.fill(-1);
    std::atomic<int> returned{0};
    std::unique_lock held(routines::program().lock());
    std::latch started(static_cast<std::ptrdiff_t>(entries.size()));
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < entries.size(); ++i)
        threads.emplace_back([&, i] {
            started.count_down();
            results[i] = entries[i]();
            returned.fetch_add(1);
        });
    started.wait();
    std::string error;
    if (returned.load() != 0) error += "an entry returned while the program lock was held; ";
    if (initialised()) error += "the marker was set without the program lock; ";
    held.unlock();
    threads.clear();  // joins
    if (!initialised()) error += "the marker is not set after the first calls; ";
    for (size_t i = 0; i < results.size(); ++i)
        if (results[i] != 0) error += "entry " + std::to_string(i) + " returned " +
                                      std::to_string(results[i]) + "; ";

    held.lock();
    auto later = std::async(std::launch::async, [] { return W32RTNS(); });
    const bool without_lock = later.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    held.unlock();
    if (!without_lock) error += "a later call waited for the program lock; ";
    if (later.get() != 0) error += "a later W32RTNS did not return 0; ";
    return error;
}

// Each scenario runs in a process of its own, so that it sees the library
// before its first call whatever else the test binary ran.
class FreshProcess : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void exit_with(const std::string& error) {
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    std::fflush(stderr);
    std::_Exit(error.empty() ? 0 : 1);
}

TEST_F(FreshProcess, FirstCallsFromEightThreadsInitialiseOnce) {
    EXPECT_EXIT(exit_with(first_calls_from_eight_threads()), ::testing::ExitedWithCode(0), "");
}

TEST_F(FreshProcess, W32RtnsCalledFirstReturns0AndLeavesTheLibraryInitialised) {
    auto scenario = [] {
        std::string error;
        if (initialised()) error += "initialised before the first call; ";
        if (const int32_t rc = W32RTNS(); rc != 0) error += "W32RTNS returned " + std::to_string(rc) + "; ";
        if (!initialised()) error += "not initialised after W32RTNS; ";
        // Cancelling resets nothing.
        if (const int32_t rc = W32RTNS_cancel(); rc != 0)
            error += "the cancel entry returned " + std::to_string(rc) + "; ";
        if (!initialised()) error += "the cancel entry reset the marker; ";
        if (const int32_t rc = W32RTNS(); rc != 0) error += "a second W32RTNS returned " + std::to_string(rc) + "; ";
        return error;
    };
    EXPECT_EXIT(exit_with(scenario()), ::testing::ExitedWithCode(0), "");
}

// GETPROCESSID does nothing but return the status word as the entry before
// it left it, and leaves it as it was.
TEST(Frame, GetProcessIdReturnsTheLastStatus) {
    const uint32_t process_id = 0;
    uint32_t r = 0, w = 0;
    void* data = nullptr;
    const std::pair<const char*, std::function<int32_t()>> cases[] = {
        {"WRITESHAREDMEM without a block", [] { return WRITESHAREDMEM(0, nullptr); }},
        {"CLEARSHAREDMEM", [] { return CLEARSHAREDMEM(0); }},
        {"ALLOCSHAREDMEM of a size without a block", [&] { return ALLOCSHAREDMEM(&r, &w, &data, -1); }},
        {"STOPSESSIONS", [] { return STOPSESSIONS(); }},
        {"FINISHSHAREDMEM without a block", [] { return FINISHSHAREDMEM(0x7FFFFFF0, 0x7FFFFFF1, nullptr); }},
        {"VKEXESTATUS", [] { return VKEXESTATUS(); }},
    };
    for (const auto& [what, entry] : cases) {
        const int32_t status = entry();
        EXPECT_EQ(GETPROCESSID(&process_id), status) << what;
        EXPECT_EQ(GETPROCESSID(&process_id), status) << what << ", asked again";
    }
}

// The call facility holds every call to the entry's descriptor: entries that
// share one accept the same list, and a list that does not fit is refused
// before the entry runs.
class FrameCalls : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_TRUE(startup::hand_over_executable_registry());
    }
};

TEST_F(FrameCalls, EntriesSharingADescriptorAcceptTheSameList) {
    for (const char* name : {"FREESHAREDMEM", "RELINQUISHSHAREDMEM", "WAITSHAREDMEM", "CLEARSHAREDMEM"})
        for (const int32_t handle : {0, 1, -1}) {
            rts::CallSite site(name);
            const rts::CallResult r = rts::call(site, {rts::by_value(handle)});
            EXPECT_TRUE(r.ran) << name;
            EXPECT_EQ(r.value, 0) << name << " " << handle;
        }
    for (const char* name : {"W32RTNS", "STOPSESSIONS", "VKEXESTATUS"}) {
        rts::CallSite site(name);
        EXPECT_EQ(rts::call(site).value, 0) << name;
    }
    rts::CallSite env("VKGETENV");
    EXPECT_NE(rts::call(env).raw, 0);

    // A channel taken back by REGAINSHAREDMEM with the list of READSHAREDMEM.
    uint32_t r = 0, w = 0;
    void* data = nullptr;
    ASSERT_EQ(ALLOCSHAREDMEM(&r, &w, &data, 4), 0);
    ASSERT_EQ(WRITESHAREDMEM(w, data), 0);
    for (const char* name : {"REGAINSHAREDMEM", "READSHAREDMEM"}) {
        rts::CallSite site(name);
        uint32_t write_handle = 0;
        void* taken = nullptr;
        EXPECT_EQ(rts::call(site, {rts::by_value(static_cast<int32_t>(r)),
                                   rts::integer_by_reference(&write_handle),
                                   rts::pointer_by_reference(&taken)})
                      .value,
                  0)
            << name;
        EXPECT_EQ(write_handle, w) << name;
        ASSERT_NE(taken, nullptr) << name;
        if (std::string_view(name) == "REGAINSHAREDMEM") ASSERT_EQ(WRITESHAREDMEM(w, taken), 0);
        else EXPECT_EQ(FINISHSHAREDMEM(r, w, taken), 0);
    }
}

TEST_F(FrameCalls, ListThatDoesNotFitIsRefusedNamingTheEntry) {
    uint32_t r = 0, w = 0;
    void* data = nullptr;
    int32_t size = 4;
    rts::CallSite alloc("ALLOCSHAREDMEM");
    // The data size by reference where the entry takes it by value.
    EXPECT_EXIT(rts::call(alloc, {rts::integer_by_reference(&r), rts::integer_by_reference(&w),
                                  rts::pointer_by_reference(&data),
                                  rts::integer_by_reference(&size)}),
                ::testing::ExitedWithCode(rts::run_time_error_exit_code), "ALLOCSHAREDMEM");
    // SPAWNEXE's five parameters in consecutive slots: four are not enough.
    char text[] = "x";
    rts::CallSite spawn("SPAWNEXE");
    EXPECT_EXIT(rts::call(spawn, {rts::text_by_reference(text, 1), rts::text_by_reference(text, 1),
                                  rts::text_by_reference(text, 1), rts::text_by_reference(text, 1)}),
                ::testing::ExitedWithCode(rts::run_time_error_exit_code), "SPAWNEXE");
}

}  // namespace
