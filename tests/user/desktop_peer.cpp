// A second process on the test desktop, driven line by line over stdin:
// each command's answer is one line on stdout.
//
//   class NAME              register a class          -> atom
//   create CLASS [TITLE]    create a window           -> handle
//   destroy H | title H TEXT | raise H                -> 1 or 0
//   post H MSG W L          PostMessageA               -> 1 or 0
//   flood H MSG N           PostMessageA with wParam 0, 1, ... until N are
//                           posted or one is refused   -> "COUNT LASTERROR"
//   recv N                  N x GetMessageA            -> "H MSG W L;" per message
//   echo                    until WM_QUIT, post each message back to the window
//                           in its wParam with the same message and lParam -> "quit"
//   churn N                 create, retitle and raise N windows, destroy every
//                           second one -> "done"
//   whoami                  -> "pid tid"
//   exit                    exits normally (its windows leave the desktop)
#include <win32/user.h>

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace win32;

namespace {

LRESULT peer_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

void answer(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

std::string rest_after(const char* line, int words) {
    const char* p = line;
    for (int i = 0; i < words && p != nullptr; ++i) {
        p = std::strchr(p, ' ');
        if (p != nullptr) {
            ++p;
        }
    }
    return p != nullptr ? std::string(p) : std::string();
}

// Creates `count` windows, retitling each after it is made and raising the
// first survivor each time, and destroys every second one.
void churn(unsigned count) {
    std::vector<HWND> made;
    for (unsigned i = 0; i < count; ++i) {
        std::string title = "churn " + std::to_string(getpid()) + " " + std::to_string(i);
        made.push_back(CreateWindowExA(0, "PeerClass", "unnamed", 0, 0, 0, 0, 0, 0, nullptr,
                                       nullptr, nullptr));
        if (made.back() == 0) {
            answer("create failed " + std::to_string(GetLastError()));
            return;
        }
        if (!SetWindowTextA(made.back(), title.c_str())) {
            answer("retitle failed " + std::to_string(GetLastError()));
            return;
        }
        if (i >= 2 && !SetForegroundWindow(made[1])) {
            answer("raise failed " + std::to_string(GetLastError()));
            return;
        }
        if (i % 2 == 1 && !DestroyWindow(made[i - 1])) {
            answer("destroy failed " + std::to_string(GetLastError()));
            return;
        }
    }
    answer("done");
}

}  // namespace

int main() {
    WNDCLASSA peer_class{};
    peer_class.lpfnWndProc = peer_proc;
    peer_class.lpszClassName = "PeerClass";
    RegisterClassA(&peer_class);

    char line[1024];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        line[std::strcspn(line, "\n")] = '\0';
        char word[32] = "";
        std::sscanf(line, "%31s", word);
        std::string cmd = word;
        unsigned long long a = 0, b = 0, c = 0, d = 0;
        if (cmd == "class") {
            WNDCLASSA wc{};
            std::string name = rest_after(line, 1);
            wc.lpfnWndProc = peer_proc;
            wc.lpszClassName = name.c_str();
            answer(std::to_string(RegisterClassA(&wc)));
        } else if (cmd == "create") {
            std::string name = rest_after(line, 1);
            std::string title = rest_after(line, 2);
            name = name.substr(0, name.find(' '));
            answer(std::to_string(CreateWindowExA(0, name.c_str(), title.c_str(), 0, 0, 0, 0, 0,
                                                  0, nullptr, nullptr, nullptr)));
        } else if (cmd == "destroy" && std::sscanf(line, "%*s %llu", &a) == 1) {
            answer(std::to_string(DestroyWindow(static_cast<HWND>(a))));
        } else if (cmd == "title" && std::sscanf(line, "%*s %llu", &a) == 1) {
            answer(std::to_string(SetWindowTextA(static_cast<HWND>(a), rest_after(line, 2).c_str())));
        } else if (cmd == "raise" && std::sscanf(line, "%*s %llu", &a) == 1) {
            answer(std::to_string(SetForegroundWindow(static_cast<HWND>(a))));
        } else if (cmd == "post" && std::sscanf(line, "%*s %llu %llu %llu %llu", &a, &b, &c, &d) == 4) {
            answer(std::to_string(PostMessageA(static_cast<HWND>(a), static_cast<UINT>(b),
                                               static_cast<WPARAM>(c), static_cast<LPARAM>(d))));
        } else if (cmd == "flood" && std::sscanf(line, "%*s %llu %llu %llu", &a, &b, &c) == 3) {
            unsigned long long posted = 0;
            while (posted < c && PostMessageA(static_cast<HWND>(a), static_cast<UINT>(b),
                                              static_cast<WPARAM>(posted), 0)) {
                ++posted;
            }
            answer(std::to_string(posted) + " " + std::to_string(posted < c ? GetLastError() : 0));
        } else if (cmd == "recv" && std::sscanf(line, "%*s %llu", &a) == 1) {
            std::string out;
            for (unsigned long long i = 0; i < a; ++i) {
                MSG m{};
                BOOL r = GetMessageA(&m, 0, 0, 0);
                char one[128];
                std::snprintf(one, sizeof one, "%u %u %" PRIu64 " %" PRId64 " %d;", m.hwnd,
                              m.message, static_cast<uint64_t>(m.wParam),
                              static_cast<int64_t>(m.lParam), r);
                out += one;
            }
            answer(out);
        } else if (cmd == "echo") {
            MSG m{};
            while (GetMessageA(&m, 0, 0, 0) > 0) {
                PostMessageA(static_cast<HWND>(m.wParam), m.message, m.wParam, m.lParam);
            }
            answer("quit");
        } else if (cmd == "churn" && std::sscanf(line, "%*s %llu", &a) == 1) {
            churn(static_cast<unsigned>(a));
        } else if (cmd == "whoami") {
            answer(std::to_string(getpid()) + " " + std::to_string(gettid()));
        } else if (cmd == "exit") {
            return 0;
        } else {
            answer("bad command");
        }
    }
    return 0;
}
