// The shared memory channel: blocks in one process and between two, the
// no-op entries, and headers that must be refused.
#include <routines/channel_block.h>
#include <routines/entries.h>
#include <win32/kernel.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

namespace block = routines::channel_block;

struct Channel {
    uint32_t read = 0;
    uint32_t write = 0;
    void* data = nullptr;
};

Channel alloc(int32_t size) {
    Channel c;
    EXPECT_EQ(ALLOCSHAREDMEM(&c.read, &c.write, &c.data, size), 0);
    return c;
}

std::vector<uint8_t> whole_block(void* data) {
    const uint8_t* header = block::header_of(data);
    return {header, header + block::total_length(header)};
}

void close_channel(const Channel& c) {
    win32::CloseHandle(c.read);
    win32::CloseHandle(c.write);
}

size_t open_descriptors() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}

// Runs channel_peer with the channel inherited; its exit code.
uint32_t run_peer(const std::string& mode, uint32_t read_handle) {
    const char* dir = std::getenv("QUENDAR_BUILD_DIR");
    std::string command = std::string(dir ? dir : ".") + "/tests/channel_peer " + mode + " " +
                          std::to_string(read_handle);
    win32::STARTUPINFOA si{};
    si.cb = sizeof si;
    win32::PROCESS_INFORMATION pi{};
    if (!win32::CreateProcessA(nullptr, command.data(), nullptr, nullptr, win32::TRUE, 0, nullptr,
                               nullptr, &si, &pi))
        return 0xDEAD;
    win32::WaitForSingleObject(pi.hProcess, win32::INFINITE);
    win32::DWORD code = 0;
    win32::GetExitCodeProcess(pi.hProcess, &code);
    win32::CloseHandle(pi.hProcess);
    if (pi.hThread != 0) win32::CloseHandle(pi.hThread);
    return code;
}

TEST(Channel, BlockSizesAndHeaders) {
    for (const int32_t size : {0, 1, 2100}) {
        Channel c = alloc(size);
        const uint8_t* header = block::header_of(c.data);
        EXPECT_EQ(block::total_length(header), static_cast<uint32_t>(size) + 8) << size;
        EXPECT_EQ(block::write_handle(header), c.write) << size;
        std::memset(c.data, 0x5A, static_cast<size_t>(size));
        const std::vector<uint8_t> sent = whole_block(c.data);
        EXPECT_EQ(WRITESHAREDMEM(c.write, c.data), 0);
        uint32_t write_handle = 0;
        void* data = nullptr;
        ASSERT_EQ(READSHAREDMEM(c.read, &write_handle, &data), 0) << size;
        EXPECT_EQ(write_handle, c.write);
        EXPECT_EQ(whole_block(data), sent) << size;
        EXPECT_EQ(FINISHSHAREDMEM(c.read, c.write, data), 0);
    }
}

TEST(Channel, RoundTripThroughAnotherProcessIsExact) {
    Channel c = alloc(2100);
    for (size_t i = 0; i < 2100; ++i) static_cast<uint8_t*>(c.data)[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> sent = whole_block(c.data);
    ASSERT_EQ(WRITESHAREDMEM(c.write, c.data), 0);
    EXPECT_EQ(run_peer("echo", c.read), 0u);
    uint32_t write_handle = 0;
    void* data = nullptr;
    ASSERT_EQ(REGAINSHAREDMEM(c.read, &write_handle, &data), 0);
    EXPECT_EQ(whole_block(data), sent);
    EXPECT_EQ(FINISHSHAREDMEM(c.read, c.write, data), 0);
}

TEST(Channel, FinishInAnotherProcessLeavesTheCreatorsHandlesUsable) {
    Channel c = alloc(16);
    ASSERT_EQ(WRITESHAREDMEM(c.write, c.data), 0);
    EXPECT_EQ(run_peer("finish", c.read), 0u);
    // A second block on the same pipe, posted and taken by the creator.
    auto* whole = static_cast<uint8_t*>(win32::GlobalAlloc(win32::GMEM_SHARE, 12));
    block::set_header(whole, 12, c.write);
    std::memcpy(whole + 8, "next", 4);
    ASSERT_EQ(WRITESHAREDMEM(c.write, block::data_of(whole)), 0);
    uint32_t write_handle = 0;
    void* data = nullptr;
    ASSERT_EQ(READSHAREDMEM(c.read, &write_handle, &data), 0);
    EXPECT_EQ(std::memcmp(data, "next", 4), 0);
    EXPECT_EQ(FINISHSHAREDMEM(c.read, c.write, data), 0);
}

TEST(Channel, NoOpEntriesAcceptAnyHandle) {
    Channel c = alloc(4);
    const std::vector<uint8_t> sent = whole_block(c.data);
    ASSERT_EQ(WRITESHAREDMEM(c.write, c.data), 0);
    for (auto entry : {FREESHAREDMEM, RELINQUISHSHAREDMEM, WAITSHAREDMEM, CLEARSHAREDMEM})
        for (const uint32_t handle : {0u, 1u, 0xFFFFFFFFu, c.read, c.write})
            EXPECT_EQ(entry(handle), 0);
    uint32_t write_handle = 0;
    void* data = nullptr;
    ASSERT_EQ(READSHAREDMEM(c.read, &write_handle, &data), 0);  // the block is still there
    EXPECT_EQ(whole_block(data), sent);
    EXPECT_EQ(FINISHSHAREDMEM(c.read, c.write, data), 0);
}

TEST(Channel, SizesWithoutAFittingBlockAreRefusedLeavingNothingOpen) {
    const size_t before = open_descriptors();
    for (const int32_t size : {-1, -8, 0x7FFFFFFF, static_cast<int32_t>(block::max_total_length)}) {
        uint32_t r = 7, w = 7;
        void* data = &r;
        EXPECT_EQ(ALLOCSHAREDMEM(&r, &w, &data, size), 1) << size;
        EXPECT_EQ(r, 0u);
        EXPECT_EQ(w, 0u);
        EXPECT_EQ(data, nullptr);
    }
    EXPECT_EQ(open_descriptors(), before);
}

TEST(Channel, DamagedHeadersAreRefusedWithoutAllocation) {
    struct Case {
        const char* what;
        uint32_t total;
        size_t data_bytes;  // that follow the header
    } cases[] = {
        {"total below the header", 7, 0},
        {"total of 0", 0, 0},
        {"4 GiB claimed", 0xFFFFFFFFu, 16},
        {"more claimed than follows", 100, 10},
        {"header only", 100, 0},
    };
    for (const Case& c : cases) {
        Channel ch = alloc(0);
        win32::GlobalFree(block::header_of(ch.data));
        std::vector<uint8_t> raw(8 + c.data_bytes, 0x33);
        block::set_header(raw.data(), c.total, 0x1234);
        win32::DWORD written = 0;
        ASSERT_TRUE(win32::WriteFile(ch.write, raw.data(), static_cast<win32::DWORD>(raw.size()),
                                     &written, nullptr));
        uint32_t write_handle = 0;
        void* data = &write_handle;
        EXPECT_EQ(READSHAREDMEM(ch.read, &write_handle, &data), 1) << c.what;
        EXPECT_EQ(data, nullptr) << c.what;
        EXPECT_EQ(write_handle, 0x1234u) << c.what;
        close_channel(ch);
    }
}

TEST(Channel, ShortHeaderIsRefused) {
    Channel ch = alloc(0);
    win32::GlobalFree(block::header_of(ch.data));
    win32::DWORD written = 0;
    ASSERT_TRUE(win32::WriteFile(ch.write, "\x10\x00\x00", 3, &written, nullptr));
    uint32_t write_handle = 0;
    void* data = &write_handle;
    EXPECT_EQ(READSHAREDMEM(ch.read, &write_handle, &data), 1);
    EXPECT_EQ(data, nullptr);
    close_channel(ch);
}

TEST(Channel, NoBlockToPostOrRelease) {
    Channel c = alloc(0);
    EXPECT_EQ(WRITESHAREDMEM(c.write, nullptr), 1);
    win32::GlobalFree(block::header_of(c.data));
    const size_t before = open_descriptors();
    EXPECT_EQ(FINISHSHAREDMEM(c.read, c.write, nullptr), 1);
    EXPECT_EQ(open_descriptors(), before - 2);  // the handles are closed all the same
}

}  // namespace
