// Helpers of the child-process tests: set-up of the run-time and desktop, the
// window module's controls, descriptor and zombie checks.
#include "children_support.h"
#include "../support/private_desktop.h"

#include <routines/entries.h>

#include <rts/rts.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace children_test {

namespace {

std::string build_dir() {
    const char* dir = std::getenv("QUENDAR_BUILD_DIR");
    return dir != nullptr ? dir : ".";
}

// The name is resolved at run time and the address is cast to F unchecked, so F must match the
// entry's real signature. A missing entry throws here instead of leaving a null pointer to be
// called.
template <class F>
F lookup(const char* name) {
    void* address = rts::entry_address(name, std::strlen(name));
    if (address == nullptr) throw std::runtime_error(std::string("no entry ") + name);
    return reinterpret_cast<F>(address);
}

}  // namespace

void prepare() {
    // The initialiser of a static runs once, so later calls do nothing; if it throws, the next
    // call starts it again.
    static const bool done = [] {
        setenv("QUENDAR_PATH", (build_dir() + "/standins").c_str(), 1);
        test_support::make_private_desktop("children-desktop");
        static char name[] = "children_window ";
        // The length leaves out the NUL: 15 letters and the closing space, 16 bytes. The path must
        // be set before this call.
        rts::call_field(name, sizeof name - 1);
        W32RTNS();  // the library is initialised before any test looks at its storage
        // The window and its socket are made on the first ask: made here, they
        // are part of every test's descriptor baseline.
        uint32_t window = 0;
        lookup<int32_t (*)(uint32_t*)>("VelkGetOutputHandle")(&window);
        return true;
    }();
    (void)done;
}

std::string child_program() { return "\"" + build_dir() + "/standins/children_child\""; }

std::string hex(std::string_view bytes) {
    std::string text;
    char pair[3];
    // Unsigned, because a negative char would widen to eight digits: 0x80 would print as ffffff80
    // and be cut to "ff".
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", c);
        text += pair;
    }
    return text;
}

void reset_window(Window mode) {
    lookup<void (*)(int32_t)>("children_window_reset")(static_cast<int32_t>(mode));
}
void use_window(uint32_t window) {
    lookup<void (*)(uint32_t)>("children_window_use")(window);
}
void mark_on_line(const std::string& path) {
    lookup<void (*)(const char*)>("children_window_mark")(path.c_str());
}
// The reference is to the module's own vector, not a copy.
const std::vector<std::string>& received_lines() {
    return *lookup<const std::vector<std::string>* (*)()>("children_window_lines")();
}
uint64_t received_count() { return lookup<uint64_t (*)()>("children_window_count")(); }
uint64_t received_bytes() { return lookup<uint64_t (*)()>("children_window_bytes")(); }
uint64_t window_asked() { return lookup<uint64_t (*)()>("children_window_asked")(); }

Waited wait_child(const std::string& operations, void* environment) {
    const std::string program = child_program();
    // Filled with 0xEE so that a code WAITEXE never stores doesn't read as 0.
    uint8_t exit_code[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    Waited w{};
    w.status = WAITEXE("", program.c_str(), operations.c_str(), "", &environment, exit_code);
    // The first byte is the highest: 00 00 01 02 gives 258.
    w.exit_code = uint32_t{exit_code[0]} << 24 | uint32_t{exit_code[1]} << 16 |
                  uint32_t{exit_code[2]} << 8 | exit_code[3];
    return w;
}

int open_descriptors() {
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* e = readdir(dir)) {
        // Leaves out "." and ".." and the descriptor that this listing itself holds open.
        if (e->d_name[0] != '.' && std::atoi(e->d_name) != dirfd(dir)) ++n;
    }
    closedir(dir);
    return n;
}

bool zombie_left() {
    siginfo_t info{};
    // WNOWAIT leaves an ended child unreaped, so the check can be repeated. With children still
    // running, WNOHANG returns 0 and si_pid stays 0.
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;  // no children
    return info.si_pid != 0;
}

}  // namespace children_test
