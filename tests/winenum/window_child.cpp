// winenum-window-child CLASS TITLE [CLASS TITLE]...: a process that owns
// top-level windows of the given classes and titles, created in order (so the
// last is topmost), until its standard input ends.
//
// It writes one line, "PID HWND...", once every window exists.
#include <win32/user.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    std::set<std::string> registered;
    std::vector<win32::HWND> windows;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (registered.insert(argv[i]).second) {
            win32::WNDCLASSA c{};
            c.lpfnWndProc = &win32::DefWindowProcA;
            c.lpszClassName = argv[i];
            if (win32::RegisterClassA(&c) == 0) {
                std::fprintf(stderr, "window child: cannot register class %s\n", argv[i]);
                return 2;
            }
        }
        const win32::HWND w = win32::CreateWindowExA(0, argv[i], argv[i + 1], 0, 0, 0, 0, 0, 0,
                                                     nullptr, nullptr, nullptr);
        if (w == 0) {
            std::fprintf(stderr, "window child: cannot create window %s/%s\n", argv[i],
                         argv[i + 1]);
            return 2;
        }
        windows.push_back(w);
    }
    std::printf("%u", static_cast<unsigned>(getpid()));
    for (const win32::HWND w : windows) std::printf(" %u", static_cast<unsigned>(w));
    std::printf("\n");
    std::fflush(stdout);

    char byte;
    ssize_t n;
    while ((n = read(0, &byte, 1)) > 0 || (n < 0 && errno == EINTR)) {
    }
    for (const win32::HWND w : windows) win32::DestroyWindow(w);
    return 0;
}
