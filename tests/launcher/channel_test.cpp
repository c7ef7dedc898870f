// The shared memory channel: blocks in one process and between two, the
// no-op entries, and headers that must be refused.
#include <routines/channel_block.h>
#include <routines/entries.h>
#include <win32/kernel.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace block = routines::channel_block;

struct Channel {
    uint32_t read = 0;
    uint32_t write = 0;
    void* data = nullptr;
};

// ASSERT needs a function returning void, so a failed allocation is recorded with EXPECT and the
// caller carries on with whatever the fields hold.
Channel alloc(int32_t size) {
    Channel c;
    EXPECT_EQ(ALLOCSHAREDMEM(&c.read, &c.write, &c.data, size), 0);
    return c;
}

// Copies header and data together, trusting the header for the length. The tests copy a block
// before posting it and do not touch the old pointer after a successful post.
std::vector<uint8_t> whole_block(void* data) {
    const uint8_t* header = block::header_of(data);
    return {header, header + block::total_length(header)};
}

// Closes the two handles and nothing else; a block still held has to be freed separately with
// GlobalFree.
void close_channel(const Channel& c) {
    win32::CloseHandle(c.read);
    win32::CloseHandle(c.write);
}

// The count includes the entries for . and .. and the descriptor opendir itself uses, so it has
// meaning only as a difference between two calls.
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
    // The read handle goes over as decimal text, which the peer parses in base 10. The write
    // handle is not passed: the peer learns it from the block's header.
    std::string command = std::string(dir ? dir : ".") + "/tests/channel_peer " + mode + " " +
                          std::to_string(read_handle);
    win32::STARTUPINFOA si{};
    si.cb = sizeof si;
    win32::PROCESS_INFORMATION pi{};
    // TRUE asks for handle inheritance, without which the number on the command line would name
    // nothing in the peer. A process that cannot be started gives 0xDEAD, apart from the peer's
    // own codes 100 to 102.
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
    // The total counts the 8 header bytes, so size 0 is still a block of 8 bytes and size 2100 one
    // of 2108.
    for (const int32_t size : {0, 1, 2100}) {
        Channel c = alloc(size);
        const uint8_t* header = block::header_of(c.data);
        EXPECT_EQ(block::total_length(header), static_cast<uint32_t>(size) + 8) << size;
        EXPECT_EQ(block::write_handle(header), c.write) << size;
        // Fills the data alone; the header stays as the allocation wrote it, and the comparison
        // after the read covers both.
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
    // Each byte is i * 7 modulo 256, so byte 37 holds 259 - 256 = 3. Neighbouring bytes differ,
    // which shows a shifted stretch that a constant fill would hide.
    for (size_t i = 0; i < 2100; ++i) static_cast<uint8_t*>(c.data)[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> sent = whole_block(c.data);
    ASSERT_EQ(WRITESHAREDMEM(c.write, c.data), 0);
    // run_peer returns after the peer has ended, so the echoed 2108 bytes must sit unread in the
    // pipe until they are taken back below.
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
    // The peer closes its own inherited copies of the handles; the pipe stays alive through the
    // ones held here.
    EXPECT_EQ(run_peer("finish", c.read), 0u);
    // A second block on the same pipe, posted and taken by the creator.
    auto* whole = static_cast<uint8_t*>(win32::GlobalAlloc(win32::GMEM_SHARE, 12));
    // 12 is the 8 header bytes plus the 4 of the text. The header must be set before the post,
    // which checks the total against the allocation.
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
    // The channel's own handles are among the values: an entry that closed one or drained the pipe
    // would make the read below fail.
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
    // With the 8 header bytes added, -1 would give 7 and -8 would give 0, both less than a header;
    // 0x7FFFFFFF would leave the signed range, and max_total_length would end up 8 over the limit.
    for (const int32_t size : {-1, -8, 0x7FFFFFFF, static_cast<int32_t>(block::max_total_length)}) {
        // Starting values other than zero and null prove that the entry clears its outputs on
        // refusal.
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
        // Just the pipe is needed. The bytes are written to it directly, since the posting entry
        // would itself refuse a total such as 7.
        win32::GlobalFree(block::header_of(ch.data));
        std::vector<uint8_t> raw(8 + c.data_bytes, 0x33);
        block::set_header(raw.data(), c.total, 0x1234);
        win32::DWORD written = 0;
        // The write end stays open, so a reader waiting for the rest would never see an end of
        // file. With 100 claimed and 8 + 10 bytes sent, 82 are missing, and the entry has to
        // refuse instead of waiting for them.
        ASSERT_TRUE(win32::WriteFile(ch.write, raw.data(), static_cast<win32::DWORD>(raw.size()),
                                     &written, nullptr));
        uint32_t write_handle = 0;
        void* data = &write_handle;
        EXPECT_EQ(READSHAREDMEM(ch.read, &write_handle, &data), 1) << c.what;
        EXPECT_EQ(data, nullptr) << c.what;
        // The header arrived whole, so its write handle is handed out although the block is
        // refused.
        EXPECT_EQ(write_handle, 0x1234u) << c.what;
        close_channel(ch);
    }
}

TEST(Channel, ShortHeaderIsRefused) {
    Channel ch = alloc(0);
    win32::GlobalFree(block::header_of(ch.data));
    win32::DWORD written = 0;
    // Three of the header's eight bytes: neither the total nor the write handle can be read in
    // full.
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
    // Counted with both ends still open and the block already freed, so closing the two handles is
    // a fall of exactly two.
    const size_t before = open_descriptors();
    EXPECT_EQ(FINISHSHAREDMEM(c.read, c.write, nullptr), 1);
    EXPECT_EQ(open_descriptors(), before - 2);  // the handles are closed all the same
}

// Bytes waiting in a pipe.
win32::DWORD waiting(uint32_t read_handle) {
    // The starting value matches neither count the tests expect, 0 or 24, so a peek that stored
    // nothing cannot pass.
    win32::DWORD available = 0xEEEE;
    EXPECT_TRUE(win32::PeekNamedPipe(read_handle, nullptr, 0, nullptr, &available, nullptr));
    return available;
}

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// A header changed after the block was allocated must not make the write
// send what lies past the block, nor a header cut short; a standard handle
// is no channel to post to. The caller keeps the block and can post it once
// the header is right.
TEST(Channel, WritesBeyondTheBlockOrToAStandardHandleAreRefused) {
    struct Case {
        const char* what;
        uint32_t total;
        // Since 0 is taken, 0xFFFFFFFF stands for handle 0, standard input; the loop translates
        // both.
        uint32_t write_handle;  // 0: the channel's own
    };
    const Case cases[] = {
        {"one byte more than allocated", 16 + 8 + 1, 0},
        {"a length raised far", 1u << 20, 0},
        {"less than the header", 7, 0},
        {"standard output", 16 + 8, 1},
        {"standard input", 16 + 8, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        Channel ch = alloc(16);
        uint8_t* header = block::header_of(ch.data);
        // The header names the channel's own write handle in all cases, so what is wrong is either
        // the total or the target of the post.
        block::set_header(header, c.total, ch.write);
        const uint32_t target = c.write_handle == 0 ? ch.write : c.write_handle == 0xFFFFFFFF ? 0 : c.write_handle;
        EXPECT_EQ(WRITESHAREDMEM(target, ch.data), 1) << c.what;
        // A refusal must come before the first byte is sent; part of a block in the pipe would be
        // taken for the start of the next one.
        EXPECT_EQ(waiting(ch.read), 0u) << c.what;
        // Restores the true total of 24, and the same block then goes out whole.
        block::set_header(header, 16 + 8, ch.write);
        EXPECT_EQ(WRITESHAREDMEM(ch.write, ch.data), 0) << c.what << ": the block was still held";
        EXPECT_EQ(waiting(ch.read), 16u + 8) << c.what;
        close_channel(ch);
    }
}

// A read from anything but a pipe's read end could wait for ever (a socket,
// the launcher's own input) or read what is no block.
TEST(Channel, ReadsFromWhatIsNoPipesReadEndAreRefused) {
    Channel ch = alloc(0);
    int sockets[2];
    // Nothing is ever sent on the pair, so an entry that tried to read from it would hang the
    // test.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, sockets), 0);
    const int file = open("/dev/null", O_RDONLY | O_CLOEXEC);
    struct Case {
        const char* what;
        uint32_t handle;
    };
    const Case cases[] = {
        {"standard input", 0},        {"standard output", 1},
        {"standard error", 2},        {"a socket", static_cast<uint32_t>(sockets[0])},
        {"a file", static_cast<uint32_t>(file)}, {"a pipe's write end", ch.write},
        {"a closed number", 999},
    };
    for (const Case& c : cases) {
        // Both ways of taking a block must make the check, so each handle is tried with both.
        for (auto entry : {READSHAREDMEM, REGAINSHAREDMEM}) {
            uint32_t write_handle = 0x1234;
            void* data = &write_handle;
            EXPECT_EQ(entry(c.handle, &write_handle, &data), 1) << c.what;
            EXPECT_EQ(data, nullptr) << c.what;
        }
    }
    close(sockets[0]);
    close(sockets[1]);
    close(file);
    win32::GlobalFree(block::header_of(ch.data));
    close_channel(ch);
}

// Finishing closes the header's write handle only when it is the other end
// of the read handle's pipe, and never a standard handle, which under qlaunch
// is itself a pipe. Taking a block back hands out only such a write handle.
TEST(Channel, OnlyTheOtherEndOfTheSamePipeIsClosedOrHandedOut) {
    int output_pipe[2];
    ASSERT_EQ(pipe2(output_pipe, O_CLOEXEC), 0);
    // The lowest free number from 3 up, which keeps the saved copy clear of the standard
    // descriptors.
    const int saved_output = fcntl(1, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(saved_output, 0);
    // Makes descriptor 1 a pipe's write end, so being a pipe is not enough to tell it from a
    // channel. Until it is restored below, printed output goes into this pipe.
    dup2(output_pipe[1], 1);
    Channel other = alloc(0);
    win32::GlobalFree(block::header_of(other.data));
    struct Case {
        const char* what;
        uint32_t named;  // the write handle in the header; 0: the channel's own
        bool closed;
    };
    const Case cases[] = {
        {"standard output", 1, false},
        {"another channel's write end", other.write, false},
        {"the read handle itself", 0xFFFFFFFF, false},
        {"the channel's own write end", 0, true},
    };
    for (const Case& c : cases) {
        Channel ch = alloc(4);
        // 0 selects the channel's own write end and 0xFFFFFFFF its read end, neither of which is
        // known until the channel exists.
        const uint32_t named = c.named == 0 ? ch.write : c.named == 0xFFFFFFFF ? ch.read : c.named;
        block::set_header(block::header_of(ch.data), 4 + 8, named);
        // Posted through the real write end whatever the header names: the post accepts a header
        // that names another handle.
        ASSERT_EQ(WRITESHAREDMEM(ch.write, ch.data), 0) << c.what;
        uint32_t write_handle = 0;
        void* data = nullptr;
        ASSERT_EQ(REGAINSHAREDMEM(ch.read, &write_handle, &data), 0) << c.what;
        EXPECT_EQ(write_handle, c.closed ? named : 0u) << c.what;
        // Passes the named handle itself, not the 0 handed out above, so that finishing has to
        // make the check on its own.
        EXPECT_EQ(FINISHSHAREDMEM(ch.read, named, data), 0) << c.what;
        EXPECT_FALSE(is_open(static_cast<int>(ch.read))) << c.what;
        EXPECT_EQ(is_open(static_cast<int>(ch.write)), !c.closed) << c.what;
        // Left open by the entry, so it is still the test's to close.
        if (!c.closed) win32::CloseHandle(ch.write);
    }
    EXPECT_TRUE(is_open(1));
    // The second case named this handle, and finishing must have left it alone.
    EXPECT_TRUE(is_open(static_cast<int>(other.write)));
    EXPECT_EQ(write(1, "x", 1), 1);  // standard output still works
    // Puts the real standard output back before the pipe's own ends are closed; dup2 closes the
    // pipe's copy at 1.
    dup2(saved_output, 1);
    close(saved_output);
    close(output_pipe[0]);
    close(output_pipe[1]);
    close_channel(other);
}

}  // namespace
