// window-owner COMMAND [WORD...]: owns a top-level window of class
// "WindowClass" titled "Quendar example window" while COMMAND runs, with this
// process's id added as COMMAND's last word, so that a COBOL program run by
// COMMAND can find the window with GETWINDOWHANDLE. Once COMMAND has ended it
// lists the messages the window received and exits with COMMAND's exit code.
#include <win32/kernel.h>
#include <win32/user.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Received {
    win32::UINT message;
    win32::LPARAM lparam;
};
std::vector<Received> received;

win32::LRESULT procedure(win32::HWND window, win32::UINT message, win32::WPARAM wparam,
                         win32::LPARAM lparam) {
    if (message >= win32::WM_USER) {
        received.push_back({message, lparam});
        return 0;
    }
    return win32::DefWindowProcA(window, message, wparam, lparam);
}

// COMMAND's words and this process's id as one command line; a word with a
// space or a quote is quoted.
std::string command_line(int count, char** words) {
    std::string line;
    for (int i = 0; i < count; ++i) {
        std::string word = words[i];
        if (word.find_first_of(" \t\"") != std::string::npos) {
            std::string quoted = "\"";
            for (char c : word) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
            word = quoted + "\"";
        }
        line += word + " ";
    }
    return line + std::to_string(getpid());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: window-owner COMMAND [WORD...]\n", stderr);
        return 2;
    }
    win32::WNDCLASSA window_class{};
    window_class.lpfnWndProc = &procedure;
    window_class.lpszClassName = "WindowClass";
    win32::HWND window = 0;
    if (win32::RegisterClassA(&window_class) != 0) {
        window = win32::CreateWindowExA(0, "WindowClass", "Quendar example window", 0, 0, 0, 0,
                                        0, 0, nullptr, nullptr, nullptr);
    }
    if (window == 0) {
        const char* why = win32::desktop_error();
        std::fprintf(stderr, "window-owner: cannot create the window%s%s\n", why ? ": " : "",
                     why ? why : "");
        return 125;
    }

    std::string line = command_line(argc - 1, argv + 1);
    win32::STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    win32::PROCESS_INFORMATION child{};
    if (!win32::CreateProcessA(nullptr, line.data(), nullptr, nullptr, win32::FALSE, 0, nullptr,
                               nullptr, &startup, &child)) {
        std::fprintf(stderr, "window-owner: cannot start %s\n", argv[1]);
        return 125;
    }
    // The window's messages are handled while the command runs.
    for (;;) {
        win32::DWORD woke = win32::MsgWaitForMultipleObjects(1, &child.hProcess, win32::FALSE,
                                                             win32::INFINITE, win32::QS_ALLINPUT);
        win32::MSG msg{};
        while (win32::PeekMessageA(&msg, 0, 0, 0, win32::PM_REMOVE)) win32::DispatchMessageA(&msg);
        if (woke != win32::WAIT_OBJECT_0 + 1) break;
    }
    win32::DWORD exit_code = 0;
    win32::GetExitCodeProcess(child.hProcess, &exit_code);
    win32::CloseHandle(child.hProcess);
    if (child.hThread != 0 && child.hThread != child.hProcess) win32::CloseHandle(child.hThread);
    win32::DestroyWindow(window);
    for (const Received& r : received) {
        std::printf("window-owner: the window received message 0x%x, lParam %ld\n", r.message,
                    static_cast<long>(r.lparam));
    }
    return static_cast<int>(exit_code);
}
