// A stand-in IDE output window for the launch tests: a module whose
// VelkGetOutputHandle gives a window of this process (or 0), and whose window
// takes each line message, records its text and frees the block.
#include <win32/kernel.h>
#include <win32/user.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The routine library's entry, found in the executable that loads this module.
extern "C" int32_t WAITEXE(const char*, const char*, const char*, const char*, void**, uint8_t*);

namespace {

// null_receiver only frees each block, as the cheapest window there can be;
// launch_inside records each line and, for each, the status of a WAITEXE
// started from inside the procedure; gone gives the handle of a window that
// has been destroyed; destroyed_in_flight records two lines and then
// destroys its window while the launch goes on; keep_blocks keeps each
// block, to be read when the lines are asked for; given hands out the window
// named by children_window_use (one of another process).
enum Mode : int32_t {
    no_window = 0, record = 1, count_only = 2, null_receiver = 3, launch_inside = 4, gone = 5,
    destroyed_in_flight = 6, keep_blocks = 7, given = 8
};

struct Recorder {
    Mode mode = record;
    win32::HWND window = 0;
    win32::HWND given_window = 0;
    std::vector<std::string> lines;
    uint64_t count = 0;
    uint64_t bytes = 0;
    uint64_t asked = 0;
    std::string mark;  // a file made once a line has arrived, when named
    std::vector<win32::HLOCAL> kept;
};
Recorder recorder;

void record_line(win32::HLOCAL block) {
    const char* text = static_cast<const char*>(win32::LocalLock(block));
    const size_t length = std::strlen(text);
    ++recorder.count;
    recorder.bytes += length;
    if (recorder.mode == record || recorder.mode == launch_inside || recorder.mode == destroyed_in_flight)
        recorder.lines.emplace_back(text, length);
    win32::LocalUnlock(block);
    if (recorder.mode == launch_inside) {
        void* environment = nullptr;
        uint8_t exit_code[4];
        const int32_t status = WAITEXE("", "/bin/true", "", "", &environment, exit_code);
        recorder.lines.push_back("inside:" + std::to_string(status));
    }
    if (!recorder.mark.empty()) {
        const int fd = ::open(recorder.mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
}

// The modes other than the null receiver, kept out of its path.
[[gnu::noinline]] void take_line(win32::HWND window, win32::HLOCAL block) {
    if (recorder.mode == keep_blocks) {
        recorder.kept.push_back(block);
        return;
    }
    record_line(block);
    win32::LocalFree(block);
    if (recorder.mode == destroyed_in_flight && recorder.count == 2) win32::DestroyWindow(window);
}

// As the reference window does, it returns 0 although it took the block.
win32::LRESULT procedure(win32::HWND window, win32::UINT message, win32::WPARAM wparam,
                         win32::LPARAM lparam) {
    if (message != win32::WM_USER + 2 || wparam != 1)
        return win32::DefWindowProcA(window, message, wparam, lparam);
    auto block = reinterpret_cast<win32::HLOCAL>(lparam);
    // The null receiver's result is that of the release, 0 once the block is
    // freed, so that the call is its last step.
    if (recorder.mode == null_receiver) return reinterpret_cast<win32::LRESULT>(win32::LocalFree(block));
    take_line(window, block);
    return 0;
}

win32::HWND make_window() {
    win32::WNDCLASSA c{};
    c.lpfnWndProc = procedure;
    c.lpszClassName = "ChildrenOutput";
    win32::RegisterClassA(&c);
    return win32::CreateWindowExA(0, "ChildrenOutput", "output", 0, 0, 0, 0, 0, 0, nullptr,
                                  nullptr, nullptr);
}

win32::HWND the_window() {
    if (recorder.mode == given) return recorder.given_window;
    if (recorder.mode == gone) {
        const win32::HWND window = make_window();
        win32::DestroyWindow(window);
        return window;
    }
    if (recorder.window == 0 || !win32::IsWindow(recorder.window)) recorder.window = make_window();
    return recorder.window;
}

}  // namespace

extern "C" {

// Called by name to load the module.
int32_t children_window() { return 0; }

int32_t VelkGetOutputHandle(uint32_t* window) {
    ++recorder.asked;
    *window = recorder.mode == no_window ? 0 : the_window();
    return 0;
}

// Test controls, found by entry lookup: the mode for the next launches
// (clearing what was recorded), the file to make when a line arrives, and
// what was received since.
void children_window_reset(int32_t mode) {
    recorder.mode = static_cast<Mode>(mode);
    recorder.mark.clear();
    for (win32::HLOCAL block : recorder.kept) win32::LocalFree(block);
    recorder.kept.clear();
    recorder.lines.clear();
    recorder.count = recorder.bytes = recorder.asked = 0;
}
void children_window_mark(const char* path) { recorder.mark = path; }
void children_window_use(uint32_t window) {
    children_window_reset(given);
    recorder.given_window = window;
}
// The kept blocks are read (a block no longer there reads as "gone") and
// freed first.
const std::vector<std::string>* children_window_lines() {
    for (win32::HLOCAL block : recorder.kept) {
        const char* text = static_cast<const char*>(win32::LocalLock(block));
        recorder.lines.emplace_back(text != nullptr ? text : "gone");
        if (text != nullptr) win32::LocalUnlock(block);
        win32::LocalFree(block);
    }
    recorder.kept.clear();
    return &recorder.lines;
}
uint64_t children_window_count() { return recorder.count; }
uint64_t children_window_bytes() { return recorder.bytes; }
uint64_t children_window_asked() { return recorder.asked; }

}  // extern "C"
