// The helper child of the kernel tests: reports what it was given (argv,
// open descriptors, environment, signal state, directory) or behaves as
// asked (exit code, signal, sleep, copy input), using POSIX calls only.
//
//   kernel_child report [words...]   argv, fds, env, cwd on stdout; exit 0
//   kernel_child signals             ignored and blocked signals; exit 0
//   kernel_child exit N              exit with status N
//   kernel_child signal N            end by signal N
//   kernel_child sleep MS            sleep, then exit 0
//   kernel_child cat                 copy stdin to stdout
//   kernel_child streams             "out" on stdout, then "err" on stderr
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

// Newlines and backslashes are escaped so that every item is one line.
void put_item(const char* tag, const char* text) {
    std::string line = tag;
    line += '=';
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n') line += "\\n";
        else if (*c == '\\') line += "\\\\";
        else line += *c;
    }
    std::printf("%s\n", line.c_str());
}

int report(int argc, char** argv) {
    std::printf("argc=%d\n", argc);
    for (int i = 0; i < argc; ++i) put_item("arg", argv[i]);
    DIR* dir = opendir("/proc/self/fd");
    int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        int fd = std::atoi(entry->d_name);
        if (fd == own) continue;
        struct stat info;
        fstat(fd, &info);
        std::printf("fd=%d ino=%lu\n", fd, static_cast<unsigned long>(info.st_ino));
    }
    closedir(dir);
    for (char** e = environ; *e != nullptr; ++e) put_item("env", *e);
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) put_item("cwd", cwd);
    return 0;
}

int signals() {
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action;
        if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) std::printf("ignored=%d\n", sig);
        if (sigismember(&blocked, sig) == 1) std::printf("blocked=%d\n", sig);
    }
    return 0;
}

int copy_input() {
    char buffer[4096];
    ssize_t n;
    while ((n = read(0, buffer, sizeof buffer)) > 0) {
        if (write(1, buffer, static_cast<size_t>(n)) != n) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "report";
    int number = argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode == "report") return report(argc, argv);
    if (mode == "signals") return signals();
    if (mode == "exit") return number;
    if (mode == "signal") {
        signal(number, SIG_DFL);
        raise(number);
        return 100;
    }
    if (mode == "sleep") {
        usleep(static_cast<useconds_t>(number) * 1000);
        return 0;
    }
    if (mode == "cat") return copy_input();
    if (mode == "streams") {
        std::fputs("out", stdout);
        std::fflush(stdout);
        std::fputs("err", stderr);
        return 0;
    }
    return 99;
}
