/* The yardstick of the launch benchmark: the least a process can do to run
   a program file, that is start, dlopen it, call its entry and exit with the
   result. usage: dlcall FILE ENTRY */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("usage: dlcall FILE ENTRY\n", stderr);
        return 2;
    }
    void* file = dlopen(argv[1], RTLD_NOW | RTLD_GLOBAL);
    if (file == NULL) {
        fprintf(stderr, "dlcall: %s\n", dlerror());
        return 2;
    }
    int (*entry)(void) = (int (*)(void))dlsym(file, argv[2]);
    if (entry == NULL) {
        fprintf(stderr, "dlcall: %s\n", dlerror());
        return 2;
    }
    return entry();
}
