// A stand-in child for the launch tests: runs the operations named by its
// arguments in order, each one word:
//   out=HEX  err=HEX     write the bytes to standard output / error in one write
//   rep=N,HEX            write the bytes N times over, in writes of about 64 KiB
//   lines=N,LEN[,lf]     write N lines of LEN bytes each (CR LF included, or LF
//                        alone with ",lf"), likewise
//   sleep=MS             pause
//   await=PATH           wait up to 10 s for PATH to exist, then write
//                        "await:seen" or "await:timeout" and LF
//   stdin                read standard input to its end, then write "stdin:COUNT" CR LF
//   fds                  write "fds:N" CR LF, N the descriptors open beyond 0, 1 and 2
//   pipes                write "pipes:N" LF, N the descriptors beyond 0, 1 and 2 that
//                        are the pipe of standard input or of standard output
//   pipesize             write "pipesize:N" LF, N the capacity of the pipe on
//                        standard output (-1: not a pipe)
//   env=NAME             write "NAME=VALUE" CR LF, or "NAME unset" CR LF
//   args                 write each argument after it as "arg:TEXT" CR LF, and stop
//   grandchild=MS,HEX    leave a process behind that holds standard output,
//                        writes the bytes after MS and ends
//   detach=MS            leave a process behind that sends its standard handles
//                        to /dev/null and ends after MS; write "detached:PID" LF
//   kill=SIG             end by the signal
//   exit=CODE            end with the code (the default is 0)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            _exit(90);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}
void write_all(int fd, const std::string& s) { write_all(fd, s.data(), s.size()); }

std::string unhex(std::string_view hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

// Writes `unit` repeated `count` times, gathered into writes of about 64 KiB.
void write_repeated(const std::string& unit, unsigned long long count) {
    const size_t per_write = std::max<size_t>(1, 65536 / std::max<size_t>(1, unit.size()));
    std::string chunk;
    for (size_t i = 0; i < per_write; ++i) chunk += unit;
    while (count > 0) {
        const unsigned long long n = std::min<unsigned long long>(count, per_write);
        write_all(1, chunk.data(), n * unit.size());
        count -= n;
    }
}

bool same_file(int a, int b) {
    struct stat x, y;
    return fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// The descriptors above 2 that `counts` accepts; -1 when they cannot be listed.
template <class Predicate>
int descriptors_above_2(Predicate counts) {
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const int fd = std::atoi(e->d_name);
        if (fd > 2 && fd != dirfd(dir) && counts(fd)) ++n;
    }
    closedir(dir);
    return n;
}

int standard_pipe_copies() {
    return descriptors_above_2([](int fd) { return same_file(fd, 0) || same_file(fd, 1); });
}

int open_descriptors() {
    return descriptors_above_2([](int) { return true; });
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view op = argv[i];
        const size_t eq = op.find('=');
        const std::string_view name = op.substr(0, eq);
        const std::string value(eq == std::string_view::npos ? "" : op.substr(eq + 1));
        const size_t comma = value.find(',');
        const std::string first = value.substr(0, comma);
        const std::string second = comma == std::string::npos ? "" : value.substr(comma + 1);
        if (name == "out") {
            write_all(1, unhex(value));
        } else if (name == "err") {
            write_all(2, unhex(value));
        } else if (name == "rep") {
            write_repeated(unhex(second), std::stoull(first));
        } else if (name == "lines") {
            const size_t end_at = second.find(',');
            const bool lf_only = end_at != std::string::npos && second.substr(end_at + 1) == "lf";
            const std::string end = lf_only ? "\n" : "\r\n";
            const size_t length = std::max<size_t>(end.size(), std::stoul(second.substr(0, end_at)));
            write_repeated(std::string(length - end.size(), 'x') + end, std::stoull(first));
        } else if (name == "sleep") {
            usleep(static_cast<useconds_t>(std::stoul(value)) * 1000);
        } else if (name == "await") {
            struct stat info;
            int tenths = 0;
            while (stat(value.c_str(), &info) != 0 && tenths < 10'000 / 10) {
                usleep(10'000);
                ++tenths;
            }
            write_all(1, stat(value.c_str(), &info) == 0 ? "await:seen\n" : "await:timeout\n");
        } else if (name == "stdin") {
            char buffer[4096];
            size_t total = 0;
            ssize_t n;
            while ((n = read(0, buffer, sizeof buffer)) != 0) {
                if (n < 0 && errno != EINTR) break;
                if (n > 0) total += static_cast<size_t>(n);
            }
            write_all(1, "stdin:" + std::to_string(total) + "\r\n");
        } else if (name == "fds") {
            write_all(1, "fds:" + std::to_string(open_descriptors()) + "\r\n");
        } else if (name == "pipes") {
            write_all(1, "pipes:" + std::to_string(standard_pipe_copies()) + "\n");
        } else if (name == "pipesize") {
            write_all(1, "pipesize:" + std::to_string(fcntl(1, F_GETPIPE_SZ)) + "\n");
        } else if (name == "env") {
            const char* v = getenv(value.c_str());
            write_all(1, value + (v ? "=" + std::string(v) : std::string(" unset")) + "\r\n");
        } else if (name == "args") {
            for (int j = i + 1; j < argc; ++j) write_all(1, std::string("arg:") + argv[j] + "\r\n");
            return 0;
        } else if (name == "grandchild") {
            const std::string bytes = unhex(second);
            const useconds_t pause = static_cast<useconds_t>(std::stoul(first)) * 1000;
            if (fork() == 0) {
                usleep(pause);
                write_all(1, bytes);
                _exit(0);
            }
        } else if (name == "detach") {
            const useconds_t pause = static_cast<useconds_t>(std::stoul(value)) * 1000;
            const pid_t grandchild = fork();
            if (grandchild == 0) {
                setsid();
                const int null = open("/dev/null", O_RDWR);
                for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
                if (null > 2) close(null);
                usleep(pause);
                _exit(0);
            }
            write_all(1, "detached:" + std::to_string(grandchild) + "\n");
        } else if (name == "kill") {
            const int sig = std::stoi(value);
            signal(sig, SIG_DFL);
            raise(sig);
        } else if (name == "exit") {
            return std::stoi(value);
        } else {
            write_all(2, "child: unknown operation " + std::string(op) + "\n");
            return 99;
        }
    }
    return 0;
}
