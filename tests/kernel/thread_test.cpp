// CreateThread: the thread id, waiting on the handle, the exit code.
#include "kernel_support.h"

#include <atomic>

namespace {

using namespace win32;

// A thread closes its own signal descriptor just after signalling its end,
// so the descriptor set is checked once it has settled.
class KernelThread : public ::testing::Test {
protected:
    // Taken before the test body starts a thread, so TearDown compares with a set that holds none
    // of the test's own descriptors.
    void SetUp() override { before_ = kernel_test::open_fds(); }
    void TearDown() override {
        // Polls 500 times at 10 ms, about five seconds at most, and stops as soon as the sets
        // agree; a set that never settles fails the check below.
        for (int i = 0; i < 500 && kernel_test::open_fds() != before_; ++i) Sleep(10);
        EXPECT_EQ(kernel_test::open_fds(), before_);
    }
    std::set<int> before_;
};

// Shared by address with another thread, hence the atomics. It lives on the test's stack, so a
// test has to wait for the thread before returning.
struct Shared {
    std::atomic<bool> release{false};
    std::atomic<DWORD> id{0};
};

DWORD blocked_routine(void* parameter) {
    auto* shared = static_cast<Shared*>(parameter);
    // Stored before the loop, so the id is in place once the thread has ended.
    shared->id = GetCurrentThreadId();
    while (!shared->release) Sleep(1);
    return 1234;
}

TEST_F(KernelThread, HandleIsSignalledWhenTheRoutineReturns) {
    Shared shared;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, blocked_routine, &shared, 0, &id);
    ASSERT_NE(thread, 0u);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    // The routine cannot return while release is false, so the 20 ms must run out.
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    shared.release = true;
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(shared.id.load(), id) << "the id out is the thread's own";
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 1234u);
    EXPECT_TRUE(CloseHandle(thread));
}

// The number travels in the pointer itself, so nothing has to outlive a thread that is no longer
// waited for.
DWORD quick_routine(void* parameter) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter)); }

TEST_F(KernelThread, HandleClosedAtOnceLeavesTheThreadRunning) {
    // The routine library closes the handle of every thread it starts.
    for (uintptr_t i = 0; i < 32; ++i) {
        HANDLE thread = CreateThread(nullptr, 64 * 1024, quick_routine, reinterpret_cast<void*>(i), 0, nullptr);
        ASSERT_NE(thread, 0u);
        EXPECT_TRUE(CloseHandle(thread));
    }
    Shared shared;
    // Set before the thread starts: blocked_routine stores its id, skips the loop and returns.
    shared.release = true;
    HANDLE last = CreateThread(nullptr, 0, blocked_routine, &shared, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(last, INFINITE), WAIT_OBJECT_0);
    CloseHandle(last);
}

TEST(KernelThreadErrors, FlagsAndMissingRoutineAreRefused) {
    // The routine is valid here, so the flag alone is the reason for the refusal.
    EXPECT_EQ(CreateThread(nullptr, 0, quick_routine, nullptr, 4 /* suspended */, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
