// CreateProcessA with the helper child: argv, inheritance, standard handles,
// environment, exit codes, failures, waiting. Every test checks that no
// descriptor and no zombie is left.
#include "handle_table.h"
#include "kernel_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace win32;
using kernel_test::child_command;
using kernel_test::parse_report;
using kernel_test::run;

// Starts real children and judges them by what they print and how they end. In most tests
// child_command builds the line, run gathers the output, error and exit code, and parse_report
// splits the output into argv, descriptors, environment and directory. Where a test needs the
// process handles or its own standard streams, start and run_with_std call CreateProcessA
// directly. Several tests change state of the whole process, such as limits, signal handling,
// variables or descriptors 1 and 2, and put it back, because later tests run in the same process.
class KernelProcess : public kernel_test::LeakCheck {};

TEST_F(KernelProcess, ChildGetsTheArgvOfTheRunTimeRules) {
    struct Case {
        const char* tail;
        std::vector<std::string> words;
    };
    // In the third line two backslashes before a quote give one backslash, and the quote then
    // opens a quoted part: x\\"y z" becomes x\y z. In the fourth, \" is a plain quote, a tab
    // separates words like a space, a doubled quote inside quotes gives one quote (in"side), and a
    // backslash with no quote after it stays as it is.
    const Case cases[] = {
        {"report", {}},
        {"report a \"b c\" d", {"a", "b c", "d"}},
        {"report \"\" x\\\\\"y z\"", {"", "x\\y z"}},
        {"report a\\\"b\ttab \"in\"\"side\" end\\", {"a\"b", "tab", "in\"side", "end\\"}},
    };
    for (const auto& c : cases) {
        auto spawn = run(child_command(c.tail));
        ASSERT_TRUE(spawn.created) << spawn.error;
        auto report = parse_report(spawn.output);
        std::vector<std::string> expected = {kernel_test::child_path(), "report"};
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(report.argv, expected) << c.tail;
        EXPECT_EQ(spawn.exit_code, 0u);
    }
}

TEST_F(KernelProcess, ExitCodesAndSignals) {
    struct Case {
        const char* tail;
        DWORD code;
    };
    // A child ended by a signal reports 128 plus the signal's number: 9 gives 137 and 15 gives
    // 143.
    const Case cases[] = {{"exit 0", 0}, {"exit 1", 1}, {"exit 255", 255}, {"signal 9", 137}, {"signal 15", 143}};
    for (const auto& c : cases) {
        auto spawn = run(child_command(c.tail));
        ASSERT_TRUE(spawn.created);
        EXPECT_EQ(spawn.exit_code, c.code) << c.tail;
    }
}

// Starts the child with no redirection and gives back its handles.
PROCESS_INFORMATION start(const std::string& tail) {
    // CreateProcessA takes the command line as a writable buffer, so it is held in a local string
    // and not passed as a constant.
    std::string line = child_command(tail);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // An ASSERT returns without a value and does not fit a function with a result. After a failure
    // the test goes on here, and the callers stop when hProcess is 0, its value from the
    // initialisation above.
    EXPECT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &info));
    return info;
}

TEST_F(KernelProcess, WaitTimesOutWhileTheChildRunsAndTheCodeIsStable) {
    PROCESS_INFORMATION info = start("sleep 10000");
    ASSERT_NE(info.hProcess, 0u);
    EXPECT_NE(info.hThread, 0u);
    EXPECT_EQ(info.dwThreadId, info.dwProcessId);
    EXPECT_EQ(kill(static_cast<pid_t>(info.dwProcessId), 0), 0) << "the real process id";
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 30), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    // Asking for the code of a running child succeeds; this special value, not a failure, says
    // that it has not ended.
    EXPECT_EQ(code, STILL_ACTIVE);
    kill(static_cast<pid_t>(info.dwProcessId), SIGKILL);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(info.hThread, INFINITE), WAIT_OBJECT_0);
    // The system gives out a child's status only once, when it is reaped, so the layer has to keep
    // the code for later questions. SIGKILL is 9, hence 128 + 9 = 137.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
        EXPECT_EQ(code, 137u);
    }
    EXPECT_TRUE(GetExitCodeThread(info.hThread, &code));
    EXPECT_EQ(code, 137u);
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
}

TEST_F(KernelProcess, HandleClosedWhileRunningLeavesNoZombie) {
    PROCESS_INFORMATION info = start("sleep 50");
    ASSERT_NE(info.hProcess, 0u);
    pid_t pid = static_cast<pid_t>(info.dwProcessId);
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    // The child is reaped in the background once it ends.
    for (int i = 0; i < 500 && kill(pid, 0) == 0; ++i) Sleep(10);
    // Signal 0 sends nothing and only asks whether the process id exists. A zombie still counts as
    // existing, so this fails only once the child has been reaped; the loop above gives that about
    // 5 seconds (500 times 10 ms).
    EXPECT_NE(kill(pid, 0), 0);
}

TEST_F(KernelProcess, ExactlyTheInheritableHandlesReachTheChild) {
    using kernel_test::child_fds;
    // Taken before the inheritable pipe is made; later it would hold that pipe too, and the
    // comparison below would prove nothing.
    const std::set<int> baseline = kernel_test::inherited_baseline();
    for (int fd : {0, 1, 2}) EXPECT_EQ(baseline.count(fd), 1u) << fd;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE kept_read, kept_write, private_read, private_write;
    ASSERT_TRUE(CreatePipe(&private_read, &private_write, nullptr, 0));
    // Descriptors made outside the layer without close-on-exec, below and
    // above the inheritable ones, are no handles the child was meant to get.
    int stray_below = dup(static_cast<int>(private_read));
    ASSERT_TRUE(CreatePipe(&kept_read, &kept_write, &inherit, 0));
    int stray_above = dup(static_cast<int>(private_read));
    // dup takes the lowest free number, so a copy made before the kept pipe and one made after it
    // should land on either side of it. A gap in the table could upset this, and these two checks
    // would show it.
    ASSERT_LT(stray_below, static_cast<int>(kept_read));
    ASSERT_GT(stray_above, static_cast<int>(kept_write));
    int kept = static_cast<int>(kept_read), kept2 = static_cast<int>(kept_write);

    auto inherited = run(child_command("report"), {.inherit = true});
    ASSERT_TRUE(inherited.created);
    std::set<int> expected = baseline;
    expected.insert({kept, kept2});
    EXPECT_EQ(child_fds(inherited), expected);
    struct stat own;
    // The report maps each number to an inode. A number alone could belong to some other file,
    // while the matching inode shows that it is this pipe.
    fstat(kept, &own);
    EXPECT_EQ(parse_report(inherited.output).fds[kept], own.st_ino) << "the same pipe under the same number";

    auto none = run(child_command("report"), {.inherit = false});
    ASSERT_TRUE(none.created);
    // Without inheritance, even descriptors that a test runner handed to this process are held
    // back, so the baseline plays no part here.
    EXPECT_EQ(child_fds(none), (std::set<int>{0, 1, 2}));

    close(stray_below);
    close(stray_above);
    for (HANDLE h : {kept_read, kept_write, private_read, private_write}) EXPECT_TRUE(CloseHandle(h));
}

// A handle on the last number below the soft descriptor limit, and one above
// a limit lowered after it was opened, reach the child under their own
// numbers; the limit is the same after the spawn.
TEST_F(KernelProcess, HandlesAtAndAboveTheDescriptorLimitReachTheChild) {
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max < 256) GTEST_SKIP() << "the hard limit is below 256";
    HANDLE read_end, write_end;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    // A soft limit of 256 allows numbers up to 255. The copy is made under this limit and stays
    // open when the loop lowers it to 200, since lowering a limit closes nothing.
    rlimit low{256, original.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const int last = 255;
    // F_DUPFD_CLOEXEC gives the lowest free number from 255 up, and the limit leaves 255 as the
    // only choice.
    ASSERT_EQ(fcntl(static_cast<int>(read_end), F_DUPFD_CLOEXEC, last), last);
    // fcntl made this copy behind the layer's back, so it is entered as an inheritable handle by
    // hand. Otherwise it would be a stray like those in the test above, and would not reach the
    // child.
    ASSERT_TRUE(detail::track_handle(last, true));
    struct stat own;
    fstat(last, &own);

    for (rlim_t soft : {rlim_t{256}, rlim_t{200}}) {
        rlimit limit{soft, original.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
        auto spawn = run(child_command("report"), {.inherit = true});
        ASSERT_TRUE(spawn.created) << "soft limit " << soft << ", error " << spawn.error;
        EXPECT_EQ(parse_report(spawn.output).fds[last], own.st_ino) << "soft limit " << soft;
        rlimit after{};
        getrlimit(RLIMIT_NOFILE, &after);
        // Whatever the spawn does to reach a descriptor above the limit, the caller must find its
        // own soft limit unchanged, here 256 and then 200.
        EXPECT_EQ(after.rlim_cur, soft);
    }
    EXPECT_TRUE(CloseHandle(static_cast<HANDLE>(last)));
    EXPECT_TRUE(CloseHandle(read_end));
    EXPECT_TRUE(CloseHandle(write_end));
    setrlimit(RLIMIT_NOFILE, &original);
}

TEST_F(KernelProcess, HandlesInheritedFromTheParentStayInheritable) {
    const std::set<int> baseline = kernel_test::inherited_baseline();
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE kept_read, kept_write;
    ASSERT_TRUE(CreatePipe(&kept_read, &kept_write, &inherit, 0));
    const int kept = static_cast<int>(kept_read), kept2 = static_cast<int>(kept_write);

    // The relay child holds the pipe from us; the layer in it makes the pipe
    // close-on-exec there, and still hands it to a grandchild that inherits.
    auto relayed = run(kernel_test::relay_command("inherit report"), {.inherit = true});
    ASSERT_TRUE(relayed.created);
    EXPECT_EQ(relayed.exit_code, 0u);
    // The relay's line for this descriptor ends in 1 when close-on-exec is set there. The
    // grandchild's set below then shows that the flag did not stop the handle from being passed
    // on.
    EXPECT_NE(relayed.output.find("cloexec=" + std::to_string(kept) + " 1\n"), std::string::npos)
        << relayed.output;
    std::set<int> expected = baseline;
    expected.insert({kept, kept2});
    EXPECT_EQ(kernel_test::child_fds(relayed), expected);

    // The relay itself still receives the pipe, so its absence from the report is due to the
    // second start alone.
    auto withheld = run(kernel_test::relay_command("none report"), {.inherit = true});
    ASSERT_TRUE(withheld.created);
    EXPECT_EQ(kernel_test::child_fds(withheld), (std::set<int>{0, 1, 2}));

    EXPECT_TRUE(CloseHandle(kept_read));
    EXPECT_TRUE(CloseHandle(kept_write));
}

// Starts the child with the three standard handles given and waits for it.
void run_with_std(const char* tail, HANDLE input, HANDLE output, HANDLE error) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // The three handle fields count only with STARTF_USESTDHANDLES, just as wShowWindow counts
    // only with its own flag.
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    std::string line = child_command(tail);
    PROCESS_INFORMATION info{};
    // Inheritance is off and the pipes are not inheritable, yet the child gets them: the standard
    // handles are handed over on their own account.
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &info));
    // The wait comes before anyone reads the pipes, so what the child writes must fit into them. A
    // child with more to say would block on a full pipe, and this wait would never end.
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

// Two pipes a and b; `drain` closes the write ends and reads both out.
struct TwoPipes {
    HANDLE a_read = 0, a_write = 0, b_read = 0, b_write = 0;
    TwoPipes() {
        EXPECT_TRUE(CreatePipe(&a_read, &a_write, nullptr, 0));
        EXPECT_TRUE(CreatePipe(&b_read, &b_write, nullptr, 0));
    }
    std::pair<std::string, std::string> drain() {
        CloseHandle(a_write);
        CloseHandle(b_write);
        // read_all goes to the end of data, so both write ends are closed first; one still open in
        // this process would keep the read waiting for ever.
        auto texts = std::pair(kernel_test::read_all(a_read), kernel_test::read_all(b_read));
        CloseHandle(a_read);
        CloseHandle(b_read);
        return texts;
    }
};

TEST_F(KernelProcess, StandardHandlesRedirectedSharedAndSwapped) {
    using Texts = std::pair<std::string, std::string>;
    {
        TwoPipes p;
        run_with_std("streams", INVALID_HANDLE_VALUE, p.a_write, p.b_write);
        EXPECT_EQ(p.drain(), Texts("out", "err"));
    }
    {
        TwoPipes p;
        run_with_std("streams", INVALID_HANDLE_VALUE, p.a_write, p.a_write);
        EXPECT_EQ(p.drain(), Texts("outerr", "")) << "output and error share one pipe";
    }
    {
        // This process's own 1 and 2, swapped for the child: the first dup2
        // must not clobber the source of the second.
        TwoPipes p;
        int saved_out = dup(1), saved_err = dup(2);
        dup2(static_cast<int>(p.a_write), 1);
        dup2(static_cast<int>(p.b_write), 2);
        run_with_std("streams", INVALID_HANDLE_VALUE, 2, 1);
        dup2(saved_out, 1);
        dup2(saved_err, 2);
        close(saved_out);
        close(saved_err);
        EXPECT_EQ(p.drain(), Texts("err", "out"));
    }
    for (bool close_on_exec : {false, true}) {
        // This process's own 1 and 2 given as they are: the child has them
        // whether or not they would have been closed at exec.
        TwoPipes p;
        int saved_out = dup(1), saved_err = dup(2);
        dup2(static_cast<int>(p.a_write), 1);
        dup2(static_cast<int>(p.b_write), 2);
        if (close_on_exec) {
            fcntl(1, F_SETFD, FD_CLOEXEC);
            fcntl(2, F_SETFD, FD_CLOEXEC);
        }
        run_with_std("streams", INVALID_HANDLE_VALUE, 1, 2);
        dup2(saved_out, 1);
        dup2(saved_err, 2);
        close(saved_out);
        close(saved_err);
        EXPECT_EQ(p.drain(), Texts("out", "err")) << "close-on-exec " << close_on_exec;
    }
    {
        // Input from a pipe; a missing error handle becomes /dev/null.
        TwoPipes p;
        DWORD count;
        ASSERT_TRUE(WriteFile(p.b_write, "piped", 5, &count, nullptr));
        CloseHandle(p.b_write);
        p.b_write = INVALID_HANDLE_VALUE;
        run_with_std("cat", p.b_read, p.a_write, INVALID_HANDLE_VALUE);
        EXPECT_EQ(p.drain().first, "piped");
    }
}

TEST_F(KernelProcess, EnvironmentBlockIsExactlyTheChildsEnvironment) {
    // Each entry ends in a zero byte, and the one the compiler adds to the literal is the empty
    // entry that ends the block.
    char block[] = "ONE=1\0TWO=two words\0EMPTY=\0";
    auto spawn = run(child_command("report"), {.environment = block});
    ASSERT_TRUE(spawn.created);
    EXPECT_EQ(parse_report(spawn.output).env, (std::vector<std::string>{"ONE=1", "TWO=two words", "EMPTY="}));

    // NULL: the caller's environment as it is at the call; and the block of
    // GetEnvironmentStrings, handed on, gives the child the same variables.
    setenv("KERNEL_PROCESS_MARK", "inherited", 1);
    auto own = run(child_command("report"));
    // Taken while the mark is still set, so that this block and the run before it describe the
    // same environment. The mark is removed before the first assertion that could leave the test.
    char* strings = GetEnvironmentStrings();
    unsetenv("KERNEL_PROCESS_MARK");
    ASSERT_TRUE(own.created);
    auto env = parse_report(own.output).env;
    EXPECT_NE(std::find(env.begin(), env.end(), "KERNEL_PROCESS_MARK=inherited"), env.end());
    auto from_block = run(child_command("report"), {.environment = strings});
    FreeEnvironmentStringsA(strings);
    EXPECT_EQ(parse_report(from_block.output).env, env);

    // Two zero bytes make a block without entries. This differs from a null pointer, which would
    // give the child the caller's environment.
    char empty[] = "\0";
    auto bare = run(child_command("report"), {.environment = empty});
    ASSERT_TRUE(bare.created);
    EXPECT_EQ(parse_report(bare.output).env, std::vector<std::string>{});
}

TEST_F(KernelProcess, FirstWordIsSearchedOnTheChildsPath) {
    std::string dir = kernel_test::child_path();
    // Cuts the path at its last slash, which leaves the directory that holds the helper.
    dir.resize(dir.rfind('/'));
    // The zero bytes are added as strings of length one, since a literal appended as a C string
    // would stop at the first of them. One ends the entry and the other the block. The missing
    // directory in front shows that the search goes on past it.
    std::string env = "PATH=/nonexistent:" + dir + std::string(1, '\0') + std::string(1, '\0');
    auto found = run("kernel_child report x", {.environment = env.data()});
    ASSERT_TRUE(found.created) << found.error;
    // The child sees the bare word from the command line as argv[0], not the full path the search
    // found.
    EXPECT_EQ(parse_report(found.output).argv, (std::vector<std::string>{"kernel_child", "report", "x"}));
    // Without PATH the default search path still finds the system's tools.
    char no_path[] = "A=1\0";
    auto fallback = run("true", {.environment = no_path});
    EXPECT_TRUE(fallback.created);
    EXPECT_EQ(fallback.exit_code, 0u);
}

TEST_F(KernelProcess, SignalStateIsResetInTheChild) {
    sigset_t block, old;
    sigemptyset(&block);
    // A blocked signal and an ignored one would both normally outlive fork and exec, so the child
    // starts with defaults only if the spawn resets them.
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    auto previous = signal(SIGUSR2, SIG_IGN);
    auto spawn = run(child_command("signals"));
    // Both settings are put back before the first assertion, so a failure cannot leave them
    // changed for later tests.
    signal(SIGUSR2, previous);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_TRUE(spawn.created);
    EXPECT_EQ(spawn.output, "") << "SIGPIPE, ignored here, and the rest are defaults there";
}

TEST_F(KernelProcess, CurrentDirectoryAndApplicationName) {
    // The application names the file to run, and the command line only supplies argv, so its first
    // word need not exist. The string behind c_str() is a temporary that lives to the end of this
    // whole expression and so outlasts the call.
    auto spawn = run("ignored-name report", {.directory = "/tmp", .application = kernel_test::child_path().c_str()});
    ASSERT_TRUE(spawn.created);
    auto report = parse_report(spawn.output);
    EXPECT_EQ(report.cwd, "/tmp");
    EXPECT_EQ(report.argv[0], "ignored-name");
    auto bad = run(child_command("report"), {.directory = "/nonexistent-dir"});
    EXPECT_FALSE(bad.created);
    // The program itself is fine here, so the error has to name the directory and not a missing
    // file.
    EXPECT_EQ(bad.error, ERROR_DIRECTORY);

    // A relative program names a file from the caller's directory, not from
    // the one the child starts in.
    std::string relative = std::filesystem::relative(kernel_test::child_path()).string();
    // A name without a slash would be searched for on PATH, and the runs below would then not test
    // a relative path.
    ASSERT_NE(relative.find('/'), std::string::npos);
    auto moved = run(relative + " report", {.directory = "/tmp"});
    ASSERT_TRUE(moved.created) << relative;
    EXPECT_EQ(parse_report(moved.output).cwd, "/tmp");
    auto named = run("x report", {.directory = "/", .application = relative.c_str()});
    ASSERT_TRUE(named.created) << relative;
    EXPECT_EQ(parse_report(named.output).cwd, "/");
}

TEST_F(KernelProcess, ProgramsThatCannotStartFailWithTheirError) {
    char dir_template[] = "/tmp/kernel-noexec-XXXXXX";
    std::string dir = mkdtemp(dir_template);
    std::string plain = dir + "/plain";
    std::ofstream(plain) << "#!/bin/sh\nexit 0\n";
    chmod(plain.c_str(), 0644);
    std::string garbage = dir + "/garbage";
    std::ofstream(garbage) << "neither an ELF file nor a script\n";
    chmod(garbage.c_str(), 0755);
    // The first zero byte ends the entry and the second ends the block. PATH holds only the new
    // directory, so the bare words below can be found nowhere else.
    std::string path_env = "PATH=" + dir + std::string(2, '\0');
    mkdir((dir + "/subdir").c_str(), 0755);

    struct Case {
        std::string line;
        void* environment;
        DWORD error;
    };
    // A file that is found but may not be run gives "access denied" and not "not found", whether
    // it is named by its path or found on PATH. The garbage file has its execute bits set, so it
    // gets past that check and fails on its contents. An empty or blank line names no program at
    // all.
    const Case cases[] = {
        {"/nonexistent/program a", nullptr, ERROR_FILE_NOT_FOUND},
        {"no-such-program-anywhere", nullptr, ERROR_FILE_NOT_FOUND},
        {"/tmp", nullptr, ERROR_ACCESS_DENIED},  // a directory
        {plain, nullptr, ERROR_ACCESS_DENIED},   // no execute permission
        {"plain", path_env.data(), ERROR_ACCESS_DENIED},
        {"subdir", path_env.data(), ERROR_ACCESS_DENIED},
        {garbage, nullptr, ERROR_BAD_EXE_FORMAT},
        {"", nullptr, ERROR_FILE_NOT_FOUND},
        {"   ", nullptr, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        auto spawn = run(c.line, {.environment = c.environment});
        EXPECT_FALSE(spawn.created) << c.line;
        EXPECT_EQ(spawn.error, c.error) << c.line;
        // Checked after each line, so a leftover child is reported with the case that left it.
        EXPECT_FALSE(kernel_test::has_zombie()) << c.line;
    }
    // rmdir removes only an empty directory, so the files and the inner directory go first.
    unlink(plain.c_str());
    unlink(garbage.c_str());
    rmdir((dir + "/subdir").c_str());
    rmdir(dir.c_str());
}

TEST_F(KernelProcess, CommandLineLongerThanTheLimitIsRefused) {
    std::string longest = child_command("report ") ;
    // The command ends in a space, so the padding forms a word of its own. It fills the line to
    // exactly 32767 characters, the longest accepted, and one more is refused below.
    longest.resize(32767, 'x');
    auto fits = run(longest);
    EXPECT_TRUE(fits.created);
    // The last word is the limit less the part before it: with a prefix of 47 characters it would
    // be 32720 long. This shows that nothing was cut off on the way.
    EXPECT_EQ(parse_report(fits.output).argv.back().size(), 32767 - child_command("report ").size());
    auto over = run(longest + "x");
    EXPECT_FALSE(over.created);
    EXPECT_EQ(over.error, ERROR_INVALID_PARAMETER);
}

}  // namespace
