// Moveable blocks as output forwarding uses them, one per line in quick
// succession: released blocks are handed out again, so a reused block must
// come back as good as a fresh one, whatever its size and whichever thread
// released it.
#include "kernel_support.h"

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace win32;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool blocks_are_reused = false;  // every block is malloc's, so misuse is caught
#else
constexpr bool blocks_are_reused = true;
#endif

// Sizes on both sides of every boundary where the kept blocks change size,
// and past the largest one kept.
const std::vector<SIZE_T> sizes = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 81, 200, 223, 224, 225,
                                   239, 240, 241, 4097};

HLOCAL filled_block(SIZE_T size, unsigned char byte) {
    HLOCAL block = LocalAlloc(LMEM_MOVEABLE, size);
    if (block == nullptr) return nullptr;
    void* data = LocalLock(block);
    std::memset(data, byte, size);
    LocalUnlock(block);
    return block;
}

TEST(LocalBlockReuse, ReusedBlocksAreZeroedWhenAskedAlignedAndCountLocksAfresh) {
    for (SIZE_T size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        for (int round = 0; round < 3; ++round) {
            HLOCAL dirty = filled_block(size, 0xAB);
            ASSERT_NE(dirty, nullptr);
            ASSERT_EQ(LocalFree(dirty), nullptr);

            HLOCAL block = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, size);
            ASSERT_NE(block, nullptr);
            auto* data = static_cast<unsigned char*>(LocalLock(block));
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
            for (SIZE_T i = 0; i < size; ++i) ASSERT_EQ(data[i], 0) << "byte " << i;
            // A reused block starts unlocked: one lock, one unlock.
            EXPECT_FALSE(LocalUnlock(block));
            EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
            EXPECT_FALSE(LocalUnlock(block));
            EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
            ASSERT_EQ(LocalFree(block), nullptr);
        }
    }
}

TEST(LocalBlockReuse, AReleasedHandleIsRefusedUntilHandedOutAgain) {
    if (!blocks_are_reused) GTEST_SKIP() << "a released block goes back to malloc here";
    // Sizes that are surely kept (a larger block goes back to malloc, and its
    // memory is then not ours to read).
    for (SIZE_T size : {SIZE_T{0}, SIZE_T{1}, SIZE_T{9}, SIZE_T{81}, SIZE_T{200}}) {
        SCOPED_TRACE("size " + std::to_string(size));
        HLOCAL block = filled_block(size, 0x5A);
        ASSERT_EQ(LocalFree(block), nullptr);
        EXPECT_EQ(LocalLock(block), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(LocalFree(block), block) << "a second release is refused";
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        HLOCAL again = LocalAlloc(LMEM_MOVEABLE, size);
        EXPECT_EQ(again, block) << "the kept block is handed out again";
        EXPECT_NE(LocalLock(again), nullptr);
        LocalFree(again);
    }
}

TEST(LocalBlockReuse, BlocksMadeOnOneThreadAndReleasedOnOthersLeaveNoGrowth) {
    // As a line's block is made by the forwarding and released by whatever
    // thread runs the window: threads that release many blocks and end must
    // not keep them.
    auto in_use = [] { return mallinfo2().uordblks; };
    auto round = [] {
        std::vector<HLOCAL> blocks;
        for (int i = 0; i < 2000; ++i) {
            blocks.push_back(filled_block(sizes[static_cast<size_t>(i) % sizes.size()], 0x11));
        }
        std::thread([&] {
            for (HLOCAL b : blocks) {
                ASSERT_NE(LocalLock(b), nullptr);
                LocalUnlock(b);
                ASSERT_EQ(LocalFree(b), nullptr);
            }
        }).join();
    };
    round();  // this thread's own tables reach their size
    const size_t before = in_use();
    for (int i = 0; i < 20; ++i) round();
    EXPECT_LT(in_use(), before + 64 * 1024) << "blocks released by ended threads were kept";
}

}  // namespace
