// Global and local memory blocks, and the environment block.
#include "kernel_support.h"

#include <cstdlib>
#include <cstring>
#include <thread>

// Checks the memory functions as a caller sees them: global blocks are plain addresses, a moveable
// local block is a handle that must be locked to get its address, and a fixed local block is both
// at once. A failure shows in the return value and then in GetLastError, so the error is checked
// straight after the call it belongs to. The last test compares the environment block with
// environ, entry by entry and in order.
extern char** environ;

namespace {

using namespace win32;

TEST(KernelMemory, GlobalBlocksAreAddressesAndFreeGivesNull) {
    for (UINT flags : {GMEM_FIXED, GMEM_SHARE, GMEM_SHARE | GMEM_ZEROINIT}) {
        auto* block = static_cast<unsigned char*>(GlobalAlloc(flags, 2108));
        ASSERT_NE(block, nullptr);
        if (flags & GMEM_ZEROINIT) {
            for (int i = 0; i < 2108; ++i) ASSERT_EQ(block[i], 0);
        }
        std::memset(block, 0xAB, 2108);
        EXPECT_EQ(GlobalFree(block), nullptr);
    }
    void* empty = GlobalAlloc(GMEM_SHARE, 0);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(GlobalFree(empty), nullptr);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(KernelMemory, ForeignPointerIsNotFreed) {
    // Memory of this layer's own making only: a block from elsewhere comes
    // back unchanged as the failure result.
    auto* other = static_cast<char*>(std::malloc(64));
    std::memset(other, 0, 64);
    // The pointer lies 16 bytes inside a zeroed block of 64, so the bytes on both sides of it
    // belong to the test and hold only zeros.
    EXPECT_EQ(GlobalFree(other + 16), other + 16);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(LocalLock(other + 16), nullptr);
    std::free(other);
}

TEST(KernelMemory, MoveableBlockIsLockedToAnAddressAndFreedByAnyThread) {
    HLOCAL handle = LocalAlloc(LMEM_MOVEABLE, 81);
    ASSERT_NE(handle, nullptr);
    auto* address = static_cast<char*>(LocalLock(handle));
    ASSERT_NE(address, nullptr);
    EXPECT_NE(static_cast<void*>(address), handle);
    std::memcpy(address, "line", 5);
    EXPECT_EQ(LocalLock(handle), address) << "a block does not move";
    // Two locks are held here, so the three unlocks go from 2 to 1 (TRUE), from 1 to 0 (FALSE with
    // ERROR_SUCCESS) and then find none (FALSE with ERROR_NOT_LOCKED). Only the error tells the
    // last two apart.
    EXPECT_TRUE(LocalUnlock(handle)) << "still locked once";
    EXPECT_FALSE(LocalUnlock(handle));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "unlocked now";
    EXPECT_FALSE(LocalUnlock(handle));
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
    EXPECT_EQ(LocalLock(address), nullptr) << "the address is not a handle";

    HLOCAL freed = handle;
    std::thread([&] {
        EXPECT_STREQ(static_cast<char*>(LocalLock(freed)), "line");
        LocalUnlock(freed);
        // The variable carries the handle into the thread and the result of LocalFree out of it;
        // it is read again only after the join.
        freed = LocalFree(freed);
    }).join();
    EXPECT_EQ(freed, nullptr);
}

TEST(KernelMemory, FixedLocalBlockIsItsOwnAddress) {
    HLOCAL block = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, 32);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(LocalLock(block), block);
    EXPECT_EQ(static_cast<char*>(block)[31], 0);
    EXPECT_EQ(LocalFree(block), nullptr);
}

TEST(KernelEnvironment, BlockHoldsTheEnvironmentAndIsFreshEachCall) {
    setenv("KERNEL_TEST_MARK", "one=two", 1);
    char* first = GetEnvironmentStrings();
    char* second = GetEnvironmentStrings();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    std::vector<std::string> entries;
    // Entries lie end to end, so the length plus one steps over a terminator to the next entry,
    // and an empty string ends the block.
    for (char* at = first; *at != '\0'; at += std::strlen(at) + 1) entries.emplace_back(at);
    std::vector<std::string> expected;
    for (char** e = environ; *e != nullptr; ++e) expected.emplace_back(*e);
    EXPECT_EQ(entries, expected);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "KERNEL_TEST_MARK=one=two"), entries.end());
    EXPECT_TRUE(FreeEnvironmentStringsA(first));
    EXPECT_TRUE(FreeEnvironmentStringsA(second));
    unsetenv("KERNEL_TEST_MARK");
}

}  // namespace
