// Pipes and files through ReadFile/WriteFile: whole writes, the end of a
// pipe, a pipe without a reader, regular files.
#include "handle_table.h"
#include "kernel_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

using namespace win32;

// Drives pipes and one regular file through the handle calls, and uses a handle's number as a
// descriptor where a POSIX call is needed. The tests close the handles they open, because the
// fixture compares the descriptors before and after. A transfer larger than the pipe holds needs a
// second thread, since a lone writer would block with nobody reading. Counts start at 9 before
// calls that should fail, so a 0 afterwards shows that the call itself set it.
class KernelPipe : public kernel_test::LeakCheck {};

TEST_F(KernelPipe, EndsAreCloseOnExecAboveTheStandardDescriptors) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    for (const SECURITY_ATTRIBUTES* attributes : {static_cast<const SECURITY_ATTRIBUTES*>(nullptr),
                                                   static_cast<const SECURITY_ATTRIBUTES*>(&inherit)}) {
        HANDLE read_end = 0, write_end = 0;
        ASSERT_TRUE(CreatePipe(&read_end, &write_end, attributes, 0));
        for (HANDLE end : {read_end, write_end}) {
            EXPECT_GE(end, 3u);
            // Close-on-exec is expected even for the inheritable pair: the descriptor flag does
            // not show whether a handle is inheritable, so that is asked of the handle table.
            EXPECT_EQ(fcntl(static_cast<int>(end), F_GETFD), FD_CLOEXEC);
            EXPECT_EQ(detail::is_inheritable(static_cast<int>(end)), attributes != nullptr);
        }
        EXPECT_TRUE(CloseHandle(read_end));
        EXPECT_TRUE(CloseHandle(write_end));
    }
}

TEST_F(KernelPipe, WriteGivesAllItsBytesAndReadEndsWithBrokenPipe) {
    HANDLE read_end, write_end;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    // Far more than the pipe holds: the write loops over partial writes.
    std::string data(1 << 20, '\0');
    // As 7 is odd, the pattern runs through all 256 byte values before it repeats, so a lost or
    // doubled piece shows unless its length is a multiple of 256.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    std::string received;
    std::thread reader([&] { received = kernel_test::read_all(read_end); });
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(write_end, data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
    EXPECT_EQ(written, data.size());
    // The reader goes on until the end of data, which comes only when the write end is closed;
    // joining it before this would hang.
    EXPECT_TRUE(CloseHandle(write_end));
    reader.join();
    EXPECT_EQ(received, data);

    char byte;
    DWORD count = 9;
    // Clears the error, so that the value checked below can only come from this read.
    SetLastError(0);
    EXPECT_FALSE(ReadFile(read_end, &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(CloseHandle(read_end));
}

TEST_F(KernelPipe, WriteWithoutAReaderFailsWithNoData) {
    HANDLE read_end, write_end;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    ASSERT_TRUE(CloseHandle(read_end));
    DWORD count = 9;
    SetLastError(0);
    EXPECT_FALSE(WriteFile(write_end, "abc", 3, &count, nullptr));  // and SIGPIPE does not kill us
    EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(CloseHandle(write_end));
}

std::atomic<int> interruptions{0};
void count_interruption(int) { interruptions.fetch_add(1); }

// A handler installed without SA_RESTART makes blocked reads and writes fail
// with EINTR; neither call may pass that on. The signals keep coming until
// each blocked thread has taken several, whatever the scheduling.
TEST_F(KernelPipe, SignalsDoNotInterruptReadsAndWrites) {
    struct sigaction action{}, previous{};
    // The empty braces above leave sa_flags at zero, which is what keeps SA_RESTART off.
    action.sa_handler = count_interruption;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    HANDLE read_end, write_end;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    const std::string data(1 << 20, 'q');  // far more than the pipe holds: the write blocks
    BOOL write_result = FALSE, read_result = FALSE;
    DWORD write_count = 0;
    std::thread writer([&] {
        write_result = WriteFile(write_end, data.data(), static_cast<DWORD>(data.size()), &write_count, nullptr);
    });
    interruptions = 0;
    // Nobody reads yet, so the writer fills the pipe and stays blocked. The loop counts runs of
    // the handler and not signals sent, because a signal sent while the same one is pending is
    // merged with it.
    while (interruptions < 5) {
        pthread_kill(writer.native_handle(), SIGUSR1);
        Sleep(1);
    }
    std::string received(data.size(), '\0');
    DWORD got = 0, total = 0;
    // A read may give less than asked, so the pieces are added up. Asking only for the rest ends
    // the loop at exactly 1048576 bytes; one more read would block, as the write end stays open.
    while (total < data.size() &&
           ReadFile(read_end, received.data() + total, static_cast<DWORD>(data.size()) - total, &got, nullptr)) {
        total += got;
    }
    writer.join();
    EXPECT_TRUE(write_result);
    EXPECT_EQ(write_count, data.size());
    EXPECT_EQ(total, data.size());
    EXPECT_EQ(received, data);

    // A reader blocked on an empty pipe.
    std::atomic<bool> reading{false};
    char byte = 0;
    DWORD count = 0;
    std::thread blocked([&] {
        // Set just before the call, so the first signals may arrive before the read has blocked;
        // this is one reason to wait for several.
        reading = true;
        read_result = ReadFile(read_end, &byte, 1, &count, nullptr);
    });
    while (!reading) Sleep(1);
    // The first half leaves the count at 5 or more, which would end the next loop without a single
    // signal.
    interruptions = 0;
    while (interruptions < 5) {
        pthread_kill(blocked.native_handle(), SIGUSR1);
        Sleep(1);
    }
    DWORD one;
    ASSERT_TRUE(WriteFile(write_end, "z", 1, &one, nullptr));
    blocked.join();
    EXPECT_TRUE(read_result);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(byte, 'z');

    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(CloseHandle(read_end));
    EXPECT_TRUE(CloseHandle(write_end));
}

TEST_F(KernelPipe, WaitSeesDataOrTimesOut) {
    HANDLE read_end, write_end;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    EXPECT_EQ(WaitForSingleObject(read_end, 20), WAIT_TIMEOUT);
    DWORD count;
    ASSERT_TRUE(WriteFile(write_end, "x", 1, &count, nullptr));
    EXPECT_EQ(WaitForSingleObject(read_end, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(read_end));
    EXPECT_TRUE(CloseHandle(write_end));
}

TEST_F(KernelPipe, RegularFileReadsToItsEndWithSuccess) {
    char name[] = "/tmp/kernel-file-XXXXXX";
    int fd = mkostemp(name, O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The open descriptor keeps the file alive without its name, so nothing stays in /tmp even
    // when an assertion ends the test early.
    unlink(name);
    HANDLE file = static_cast<HANDLE>(fd);
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(file, "hello", 5, &count, nullptr));
    // Writing and reading share one file offset, which stands at 5 after the write; without going
    // back, the first read would already be at the end.
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    char buffer[16];
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "hello");
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr)) << "the end of a file is no error";
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(CloseHandle(file));
}

}  // namespace
