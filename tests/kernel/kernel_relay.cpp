// A helper child of the kernel tests that uses the layer itself: it lists
// its descriptors above 2 with their close-on-exec flag ("cloexec=FD 0|1"),
// then starts a child of its own and exits with that child's code.
//
//   kernel_relay PROGRAM inherit|none WORDS...
//
// PROGRAM WORDS... is started with bInheritHandles TRUE (inherit) or FALSE.
#include <win32/kernel.h>

#include <dirent.h>
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) return 96;
    DIR* dir = opendir("/proc/self/fd");
    int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd == own || fd < 3) continue;
        std::printf("cloexec=%d %d\n", fd, (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0 ? 1 : 0);
    }
    closedir(dir);
    std::fflush(stdout);
    std::string line = std::string("\"") + argv[1] + "\"";
    for (int i = 3; i < argc; ++i) line += std::string(" ") + argv[i];
    win32::STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    win32::PROCESS_INFORMATION info{};
    bool inherit = argc > 2 && std::strcmp(argv[2], "inherit") == 0;
    if (!win32::CreateProcessA(nullptr, line.data(), nullptr, nullptr, inherit, 0, nullptr, nullptr, &startup,
                               &info)) {
        return 98;
    }
    win32::DWORD code = 97;
    win32::WaitForSingleObject(info.hProcess, win32::INFINITE);
    win32::GetExitCodeProcess(info.hProcess, &code);
    win32::CloseHandle(info.hThread);
    win32::CloseHandle(info.hProcess);
    return static_cast<int>(code);
}
