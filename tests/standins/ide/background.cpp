// Stand-in program that leaves a process behind: it forks a child that keeps
// the launcher's standard output open for 30 seconds, prints
// "background:[PID]" with the child's process id, and returns 0.
#include <unistd.h>

#include <cstdint>
#include <cstdio>

extern "C" int32_t background() {
    const pid_t child = ::fork();
    if (child == 0) {
        // Only the standard output stays, so that nothing but that pipe is held.
        ::close(0);
        ::close(2);
        ::closefrom(3);
        ::sleep(30);
        ::_exit(0);
    }
    std::printf("background:[%d]\n", static_cast<int>(child));
    std::fflush(stdout);
    return 0;
}
