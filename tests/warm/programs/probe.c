/* A program file that prints what a launcher process looks like from inside
   (directory, umask, process group, limits, signals, descriptors,
   environment), then changes each of them, so that a launch after it in the
   same server shows whether anything carried over. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

/* Prints each property before changing any, so that a report shows only what the process was
   started with. Reports of separate launches can be compared as text, because the descriptor
   listing cuts off the inode numbers that differ between runs. A change made in the second half
   shows up in a later report only if process state was carried over. */
extern char** environ;

static void on_usr1(int s) { (void)s; }

static void print_descriptor_kinds(void) {
    printf("descriptors");
    for (int fd = 0; fd < 1024; ++fd) {
        /* Fails for a number that is not open. */
        if (fcntl(fd, F_GETFD) == -1) continue;
        char link[64], target[256];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = readlink(link, target, sizeof target - 1);
        /* readlink adds no terminator and returns -1 on failure, which leaves an empty name. */
        target[n > 0 ? n : 0] = '\0';
        char* bracket = strchr(target, '[');
        /* "pipe:[4711]" becomes "pipe:", while "anon_inode:[eventpoll]" stays whole because its
           bracket holds a kind, not a number. */
        if (bracket != NULL && strncmp(target, "anon_inode", 10) != 0) *bracket = '\0';
        printf(" %d:%s%s", fd, target, (fcntl(fd, F_GETFD) & FD_CLOEXEC) ? "" : "+inherit");
    }
    printf("\n");
}

int probe(void) {
    char here[4096];
    printf("cwd %s\n", getcwd(here, sizeof here) ? here : "?");
    /* The mask can be read only by setting it, so it is put back at once. */
    mode_t mask = umask(0);
    umask(mask);
    printf("umask %03o\n", (unsigned)mask);
    printf("locale %s\n", setlocale(LC_ALL, NULL));
    const char* pgid = getenv("PROBE_PGID");
    printf("process group: %s\n", getpgrp() == getpid()                 ? "its own"
                                   : pgid && atoi(pgid) == getpgrp() ? "the IDE side's"
                                                                     : "another");
    const int limits[] = {RLIMIT_NOFILE, RLIMIT_CORE, RLIMIT_STACK};
    for (int i = 0; i < 3; ++i) {
        struct rlimit l;
        getrlimit(limits[i], &l);
        printf("limit %d %lld %lld\n", limits[i], (long long)l.rlim_cur, (long long)l.rlim_max);
    }
    printf("signals");
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction a;
        if (sigaction(s, NULL, &a) != 0 || a.sa_handler == SIG_DFL) continue;
        printf(" %d:%s", s, a.sa_handler == SIG_IGN ? "ignored" : "handled");
    }
    sigset_t blocked;
    /* With no new set given, this only reads the mask. */
    sigprocmask(SIG_BLOCK, NULL, &blocked);
    printf("\nblocked");
    for (int s = 1; s < NSIG; ++s) {
        if (sigismember(&blocked, s) == 1) printf(" %d", s);
    }
    printf("\n");
    print_descriptor_kinds();
    int count = 0;
    for (char** e = environ; *e != NULL; ++e) ++count;
    const char* left = getenv("PROBE_LEFT");
    printf("environment %d PROBE_VALUE=%s PROBE_LEFT=%s\n", count, getenv("PROBE_VALUE"), left ? left : "(none)");
    fflush(stdout);

    /* What a program may change of its own process. */
    setenv("PROBE_LEFT", "by an earlier launch", 1);
    if (chdir("/") != 0) return 1;
    signal(SIGUSR1, on_usr1);
    signal(SIGHUP, SIG_IGN);
    /* Left open, so it would appear as an extra number in a later listing. */
    open("/dev/null", O_RDONLY);
    umask(077);
    return 7;
}
