/* The floor of a launch by two processes, for the launch benchmark: a parent
   that starts a child with a request pipe and a datagram socket, posts the
   request (a block of the launcher's size naming the program file) and waits
   for the child's datagram and its end; the child reads the request, dlopens
   the file, calls its entry and sends its result. The hand-offs of a launch
   through qlaunch, none of its work. usage: two_process FILE ENTRY */
#include <dlfcn.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

enum { block_size = 2108, name_at = 8, name_size = 2000 };

static int child(int request, int reply, const char* entry_name) {
    char block[block_size];
    size_t got = 0;
    while (got < sizeof block) {
        ssize_t n = read(request, block + got, sizeof block - got);
        if (n <= 0) return 2;
        got += (size_t)n;
    }
    block[name_at + name_size - 1] = '\0';
    void* file = dlopen(block + name_at, RTLD_NOW | RTLD_GLOBAL);
    if (file == NULL) return 2;
    int (*entry)(void) = (int (*)(void))dlsym(file, entry_name);
    if (entry == NULL) return 2;
    int result = entry();
    if (send(reply, &result, sizeof result, 0) != (ssize_t)sizeof result) return 2;
    return result;
}

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "child") == 0) return child(atoi(argv[2]), atoi(argv[3]), argv[4]);
    if (argc != 3 || strlen(argv[1]) >= name_size) {
        fputs("usage: two_process FILE ENTRY\n", stderr);
        return 2;
    }
    int request[2], reply[2];
    if (pipe(request) != 0 || socketpair(AF_UNIX, SOCK_DGRAM, 0, reply) != 0) return 2;
    char request_fd[16], reply_fd[16];
    snprintf(request_fd, sizeof request_fd, "%d", request[0]);
    snprintf(reply_fd, sizeof reply_fd, "%d", reply[1]);
    char* child_argv[] = {argv[0], "child", request_fd, reply_fd, argv[2], NULL};
    pid_t pid;
    if (posix_spawn(&pid, argv[0], NULL, NULL, child_argv, environ) != 0) return 2;

    char block[block_size] = {0};
    memcpy(block + name_at, argv[1], strlen(argv[1]));
    if (write(request[1], block, sizeof block) != (ssize_t)sizeof block) return 2;
    int result = -1;
    if (recv(reply[0], &result, sizeof result, 0) != (ssize_t)sizeof result) return 2;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 2;
    return result;
}
