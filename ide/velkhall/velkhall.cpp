// The reference IDE module velkhall: accepts the link, keeps what it was
// given, and provides the output window whose line messages are written to
// the launcher's standard output; the window lives as long as the process.
//
// The module is loaded into the launcher process and uses the launcher's own
// Win32 layer: its win32:: symbols resolve against the executable.
//
// It is loaded on every linked launch, so it uses nothing of the C++ run-time
// library: no strings, no library mutexes, nothing that can throw. Any of
// those would bring the exception machinery along (unwinder, demangler,
// emergency pool, thread-local data), which the loader then relocates and
// starts up on each launch. Its state is fixed in size and initialised at
// compile time.
#include <win32/kernel.h>
#include <win32/user.h>

#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr win32::UINT line_message = win32::WM_USER + 2;
constexpr const char* output_class = "QuendarOutputWindow";
constexpr size_t text_width = 260;
constexpr size_t item_width = 12;

// Holds a pthread mutex for its scope.
class Guard {
public:
    explicit Guard(pthread_mutex_t& mutex) : mutex_(mutex) { ::pthread_mutex_lock(&mutex_); }
    ~Guard() { ::pthread_mutex_unlock(&mutex_); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    pthread_mutex_t& mutex_;
};

// A text field of the request as kept: up to its NUL, within its 260 bytes.
struct Text {
    char bytes[text_width] = {};
    size_t length = 0;

    void assign(const char* field) {
        const void* nul = std::memchr(field, '\0', text_width);
        length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - field)
                                : text_width;
        std::memcpy(bytes, field, length);
    }
};

// What the launcher handed over.
struct Link {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    Text text_1;
    Text text_2;
    uint8_t item_1[item_width] = {};
    uint8_t item_2[item_width] = {};
    bool invoked = false;
};

constinit Link link_state;

// Writes the line and a line feed to descriptor 1 in one go, so that lines of
// several threads never mix. What the launcher's programs printed through
// standard I/O goes first: a program that prints a heading and then runs a
// command would otherwise see the command's lines come out before it.
void write_line(const char* line, size_t length) {
    std::fflush(stdout);
    char line_feed = '\n';
    iovec parts[2] = {{const_cast<char*>(line), length}, {&line_feed, 1}};
    int count = 2;
    iovec* next = parts;
    while (count > 0) {
        const ssize_t n = ::writev(1, next, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // nowhere to write: the line is dropped
        }
        size_t done = static_cast<size_t>(n);
        while (count > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
}

// The line message hands over a moveable block holding the line and a NUL;
// the block is the window's from then on.
win32::LRESULT output_procedure(win32::HWND window, win32::UINT message, win32::WPARAM wparam,
                                win32::LPARAM lparam) {
    if (message != line_message) return win32::DefWindowProcA(window, message, wparam, lparam);
    auto block = reinterpret_cast<win32::HLOCAL>(lparam);
    if (block == nullptr) return 0;
    if (const auto* line = static_cast<const char*>(win32::LocalLock(block)); line != nullptr) {
        write_line(line, std::strlen(line));
        win32::LocalUnlock(block);
    }
    win32::LocalFree(block);
    return 0;
}

// A window goes when the thread that made it ends, and the launcher asks for
// the output window on whichever thread runs a launch, which may be one that
// ends soon after. So the window is made and kept by a thread of the
// module's own that lives as long as the process; the threads that ask only
// wait for it.
class WindowKeeper {
public:
    // The output window, made on first use or again when it has been
    // destroyed; 0 when it cannot be made.
    win32::HWND window() {
        Guard guard(lock_);
        if (window_ != 0 && win32::IsWindow(window_) != win32::FALSE) return window_;
        window_ = 0;
        if (!started_) {
            const win32::HANDLE thread =
                win32::CreateThread(nullptr, 0, &WindowKeeper::keep, this, 0, nullptr);
            if (thread == 0) return 0;
            win32::CloseHandle(thread);  // nothing waits for its end: it has none
            started_ = true;
        }
        wanted_ = true;
        ::pthread_cond_broadcast(&changed_);
        while (wanted_) ::pthread_cond_wait(&changed_, &lock_);
        return window_;
    }

private:
    static win32::DWORD keep(void* self) {
        auto& keeper = *static_cast<WindowKeeper*>(self);
        Guard guard(keeper.lock_);
        for (;;) {
            while (!keeper.wanted_) ::pthread_cond_wait(&keeper.changed_, &keeper.lock_);
            keeper.window_ = make_window();
            keeper.wanted_ = false;
            ::pthread_cond_broadcast(&keeper.changed_);
        }
    }

    static win32::HWND make_window() {
        win32::WNDCLASSA window_class{};
        window_class.lpfnWndProc = &output_procedure;
        window_class.lpszClassName = output_class;
        win32::RegisterClassA(&window_class);  // fails harmlessly once it is registered
        return win32::CreateWindowExA(0, output_class, "Quendar output", 0, 0, 0, 0, 0, 0,
                                      nullptr, nullptr, nullptr);
    }

    pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed_ = PTHREAD_COND_INITIALIZER;
    bool started_ = false;
    bool wanted_ = false;  // an asking thread waits for the keeper to make a window
    win32::HWND window_ = 0;
};

// Never destroyed (nothing in it needs it): its thread waits on it until the
// process ends.
constinit WindowKeeper window_keeper;

}  // namespace

extern "C" {

// Keeps the two texts; the three values carry nothing this module needs.
// 0: the link is accepted.
int32_t VelkInitialize(int32_t, char* text_2, int32_t, char* text_1, int32_t) {
    Link& l = link_state;
    Guard guard(l.lock);
    l.text_1.assign(text_1);
    l.text_2.assign(text_2);
    return 0;
}

// 0: the link is up.
int32_t VelkInvokeInit() {
    Link& l = link_state;
    Guard guard(l.lock);
    l.invoked = true;
    return 0;
}

// Keeps the two start-up items; 0.
int32_t VelkSetStartupInfo(uint8_t* startup_item_2, uint8_t* startup_item_1) {
    Link& l = link_state;
    Guard guard(l.lock);
    std::memcpy(l.item_2, startup_item_2, item_width);
    std::memcpy(l.item_1, startup_item_1, item_width);
    return 0;
}

// Writes the output window's handle into `window` (0 when there is none);
// the result is 0.
int32_t VelkGetOutputHandle(uint32_t* window) {
    *window = window_keeper.window();
    return 0;
}

}  // extern "C"
