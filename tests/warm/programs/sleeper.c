/* A program file that runs until it is stopped or told to end: it writes its
   process id into the file SLEEPER_MARK, then waits until the file
   SLEEPER_WAIT_FOR exists (or 30 s when none is named) and returns 3. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

int sleeper(void) {
    const char* mark = getenv("SLEEPER_MARK");
    if (mark != NULL) {
        char temporary[4096];
        snprintf(temporary, sizeof temporary, "%s.part", mark);
        FILE* f = fopen(temporary, "w");
        if (f != NULL) {
            fprintf(f, "%d\n", (int)getpid());
            fclose(f);
            rename(temporary, mark);
        }
    }
    const char* wait_for = getenv("SLEEPER_WAIT_FOR");
    struct timespec tick = {0, 10 * 1000 * 1000};
    for (int i = 0; i < 3000; ++i) {
        if (wait_for != NULL && access(wait_for, F_OK) == 0) break;
        nanosleep(&tick, NULL);
    }
    printf("sleeper done\n");
    return 3;
}
