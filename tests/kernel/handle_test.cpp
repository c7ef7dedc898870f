// Handles: bad handles and null out-pointers, the last error per thread,
// DuplicateHandle and the standard-handle table.
#include "handle_table.h"
#include "kernel_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

using namespace win32;

// The base class compares open descriptors before and after each test, so a test has to close
// every handle it opens.
class KernelHandle : public kernel_test::LeakCheck {};

TEST_F(KernelHandle, BadHandlesFailWithInvalidHandle) {
    HANDLE read_end, write_end;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    ASSERT_TRUE(CloseHandle(read_end));
    ASSERT_TRUE(CloseHandle(write_end));
    // read_end is a number that was valid until just now. GetCurrentProcess() is accepted as
    // DuplicateHandle's process argument, yet must be refused wherever an ordinary handle is
    // expected.
    const HANDLE bad[] = {read_end, 100000, 0x7FFFFFF0u, GetCurrentProcess(), INVALID_HANDLE_VALUE - 1};
    for (HANDLE handle : bad) {
        SCOPED_TRACE(handle);
        char byte = 'x';
        // Starts at 7 so that the later check for 0 proves the failed call wrote the count.
        DWORD count = 7, code = 7;
        // Cleared before a call so that the error left by the previous one cannot satisfy the
        // check.
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(handle));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_FALSE(ReadFile(handle, &byte, 1, &count, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(count, 0u);
        SetLastError(0);
        EXPECT_FALSE(WriteFile(handle, &byte, 1, &count, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_FALSE(GetExitCodeProcess(handle, &code));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_FALSE(GetExitCodeThread(handle, &code));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(0);
        // Starts non-zero, since a failed duplication of a bad source must set the copy to 0.
        HANDLE copy = 5;
        EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                                     DUPLICATE_SAME_ACCESS));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(copy, 0u);
        EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
    }
    // 0 is what a zeroed PROCESS_INFORMATION holds: closing it must not close
    // standard input.
    struct stat input;
    ASSERT_EQ(fstat(0, &input), 0);
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // F_GETFD gives -1 for a closed descriptor; 0 means open and without close-on-exec.
    EXPECT_EQ(fcntl(0, F_GETFD), 0) << "descriptor 0 is still open";
}

TEST_F(KernelHandle, NullOutPointersFailWithInvalidParameter) {
    HANDLE read_end, write_end;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    // The call under test is evaluated as the argument, so GetLastError is read right after it.
    auto expect_invalid_parameter = [](BOOL result) {
        EXPECT_FALSE(result);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    };
    // The refused calls are handed the variables of the live pipe and must leave them unchanged:
    // the rest of the test uses both handles and closes them at the end.
    expect_invalid_parameter(CreatePipe(nullptr, &write_end, nullptr, 0));
    expect_invalid_parameter(CreatePipe(&read_end, nullptr, nullptr, 0));
    expect_invalid_parameter(DuplicateHandle(GetCurrentProcess(), read_end, GetCurrentProcess(), nullptr, 0,
                                             FALSE, DUPLICATE_SAME_ACCESS));
    // A pipe end is no process or thread, but the error expected is still the one for the
    // parameter, so the null pointer has to be noticed before the handle's kind.
    expect_invalid_parameter(GetExitCodeProcess(read_end, nullptr));
    expect_invalid_parameter(GetExitCodeThread(read_end, nullptr));
    char byte = 'x';
    DWORD count = 0;
    expect_invalid_parameter(ReadFile(read_end, nullptr, 1, &count, nullptr));
    expect_invalid_parameter(ReadFile(read_end, &byte, 1, nullptr, nullptr));
    expect_invalid_parameter(WriteFile(write_end, &byte, 1, nullptr, nullptr));
    expect_invalid_parameter(WriteFile(write_end, nullptr, 1, &count, nullptr));
    EXPECT_EQ(WaitForSingleObject(read_end, 0), WAIT_TIMEOUT) << "a refused write writes nothing";
    // A writable array, because CreateProcessA takes the command line as a non-const pointer. A
    // child started in spite of the refusal would show up in TearDown as unreaped.
    char line[] = "true";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    expect_invalid_parameter(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                            &startup, nullptr));
    PROCESS_INFORMATION info{};
    expect_invalid_parameter(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                            nullptr, &info));
    // With neither an application name nor a command line there is nothing to start.
    expect_invalid_parameter(CreateProcessA(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                            &startup, &info));
    EXPECT_TRUE(CloseHandle(read_end));
    EXPECT_TRUE(CloseHandle(write_end));
}

TEST(KernelLastError, IsKeptPerThread) {
    SetLastError(ERROR_BROKEN_PIPE);
    // Starts as an error value, so ERROR_SUCCESS can only come from the new thread's own state.
    // join() makes the write visible before it is read here.
    DWORD seen_there = 1;
    std::thread([&] {
        seen_there = GetLastError();
        SetLastError(ERROR_NO_DATA);
    }).join();
    EXPECT_EQ(seen_there, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
}

TEST_F(KernelHandle, DuplicateMakesAnIndependentCloseOnExecCopy) {
    HANDLE read_end, write_end, copy;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    // TRUE applies to the copy alone; the source stays non-inheritable, as checked below.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), write_end, GetCurrentProcess(), &copy, 0, TRUE,
                                DUPLICATE_SAME_ACCESS));
    EXPECT_NE(copy, write_end);
    // A copy must not land on 0, 1 or 2, where it would pass for a standard stream.
    EXPECT_GE(copy, 3u);
    EXPECT_TRUE(detail::is_inheritable(static_cast<int>(copy)));
    EXPECT_FALSE(detail::is_inheritable(static_cast<int>(write_end)));
    EXPECT_EQ(fcntl(static_cast<int>(copy), F_GETFD), FD_CLOEXEC) << "inheritable is a table bit only";
    // With the source closed first, the write below succeeds only if the copy has a descriptor of
    // its own.
    ASSERT_TRUE(CloseHandle(write_end));
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(copy, "hi", 2, &count, nullptr));
    EXPECT_EQ(count, 2u);
    // Must come before read_all, which reads to the end of the pipe and would wait for ever while
    // a write end is open.
    ASSERT_TRUE(CloseHandle(copy));
    EXPECT_EQ(kernel_test::read_all(read_end), "hi");
    EXPECT_TRUE(CloseHandle(read_end));
}

TEST_F(KernelHandle, DuplicateCanCloseTheSource) {
    HANDLE read_end, write_end, copy;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), read_end, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
    EXPECT_EQ(fcntl(detail::descriptor_of(read_end), F_GETFD), -1) << "the source is closed";
    EXPECT_FALSE(DuplicateHandle(write_end, write_end, GetCurrentProcess(), &copy, 0, FALSE, 0))
        << "only the calling process can be named";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseHandle(write_end));
    EXPECT_TRUE(CloseHandle(copy));
}

TEST_F(KernelHandle, StdHandleTableNeverMovesDescriptors) {
    EXPECT_EQ(GetStdHandle(STD_INPUT_HANDLE), 0u);
    EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), 1u);
    EXPECT_EQ(GetStdHandle(STD_ERROR_HANDLE), 2u);
    HANDLE read_end, write_end;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    // Had SetStdHandle replaced descriptor 1 by the pipe, the inode number would change.
    struct stat before;
    ASSERT_EQ(fstat(1, &before), 0);
    ASSERT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, write_end));
    EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), write_end);
    struct stat after;
    ASSERT_EQ(fstat(1, &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "descriptor 1 itself is untouched";
    // Puts the entry back before write_end is closed; otherwise the table would go on naming a
    // closed handle in later tests of the same process.
    ASSERT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, 1));
    EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), 1u);
    EXPECT_FALSE(SetStdHandle(7, write_end));
    // The failure value cannot be 0 here, because 0 is the valid handle of standard input.
    EXPECT_EQ(GetStdHandle(7), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(read_end));
    EXPECT_TRUE(CloseHandle(write_end));
}

}  // namespace
