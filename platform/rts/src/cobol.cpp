// GnuCOBOL support. libcob is never linked: its functions are taken with
// dlsym from the first loaded object that depends on it, and only the types
// come from its header.
#include "cobol.h"

#include "dispatch.h"
#include "elf_dependencies.h"
#include "libcob_types.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <deque>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <rts/rts.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace rts {

namespace {

#if RTS_LIBCOB_TYPES
using Global = cob_global;
using Field = cob_field;
#else
struct Global;
struct Field;
#endif

struct Libcob {
    int (*tidy)();
    Global* (*global)();
    void (*display_command_line)(Field*);
    void* (*command_line)(int, int*, char***, char***, char**);
    void (*set_cancel)(void*);
    void* handle;  // the object libcob was found through
};

// libcob started before the run needed it (start_cobol_ahead): what its
// start-up did to the process, set aside until the run attaches it.
struct Ahead {
    const Libcob* libcob;
    std::string locale;  // setlocale(LC_ALL) as cob_init left it
    std::vector<std::pair<int, struct sigaction>> handlers;  // the dispositions it changed
};

struct State {
    std::mutex mutex;
    const Ahead* ahead = nullptr;
    std::atomic<bool> runtime_loaded{false};
    std::atomic<const Libcob*> libcob{nullptr};
    std::atomic<bool> tidied{false};
    // libcob keeps the addresses it was given: everything handed to it stays.
    std::deque<std::string> command_lines;
    std::deque<std::string> words;
    std::deque<std::vector<char*>> argument_vectors;
    std::deque<std::string> module_paths;
};

State& state() {
    static auto* s = new State;
    return *s;
}

// cob_init keeps argv for the rest of the run. One word only: ACCEPT FROM
// COMMAND-LINE reads the text set through cob_display_command_line instead.
char program_word[] = "quendar";
char* arguments[] = {program_word, nullptr};

template <class F>
F symbol(void* handle, const char* name) {
    return reinterpret_cast<F>(::dlsym(handle, name));
}

// Caller holds the state's mutex.
void display_command_line(State& s, const Libcob& libcob, std::string_view text) {
#if RTS_LIBCOB_TYPES
    if (libcob.display_command_line == nullptr) return;
    static const cob_field_attr alphanumeric = {COB_TYPE_ALPHANUMERIC, 0, 0, 0, nullptr};
    std::string& kept = s.command_lines.emplace_back(text);
    cob_field field{kept.size(), reinterpret_cast<unsigned char*>(kept.data()), &alphanumeric};
    libcob.display_command_line(&field);
#else
    (void)s, (void)libcob, (void)text;
#endif
}

// libcob's handler of these stops the run after its clean-up and message by
// raising the signal again, its action reset to the default on entry, and
// falls back on exit(signal number). While the handler runs the signal is
// blocked, so the raise only ever stayed pending and every such end looked
// like an exit code (SIGTERM as 15) to whoever waits for the process.
// Unblocked in the handler, the raise ends the process by the signal itself.
// Without the reset the raise would enter the handler again: left alone.
void end_by_the_signal_after_libcob_handler() {
    for (int number : {SIGINT, SIGHUP, SIGQUIT, SIGTERM}) {
        struct sigaction action {};
        if (::sigaction(number, nullptr, &action) != 0 || action.sa_handler == SIG_DFL ||
            action.sa_handler == SIG_IGN || !(action.sa_flags & SA_RESETHAND))
            continue;
        action.sa_flags |= SA_NODEFER;
        ::sigaction(number, &action, nullptr);
    }
}

}  // namespace

void cobol_load_runtime_for(const std::string& path) {
    State& s = state();
    if (s.runtime_loaded.load(std::memory_order_acquire)) return;
    std::optional<ElfDependencies> dependencies = read_elf_dependencies(path);
    if (!dependencies || dependencies->own_search_path) return;
    for (const std::string& name : dependencies->needed) {
        if (!name.starts_with("libcob.so")) continue;
        // Never closed: the objects that need it stay loaded too.
        if (::dlopen(name.c_str(), RTLD_LAZY | RTLD_GLOBAL) != nullptr) {
            s.runtime_loaded.store(true, std::memory_order_release);
        } else {
            ::dlerror();  // the object's own load reports what is missing
        }
        return;
    }
}

namespace {

// Looked up through the object: its dependency libcob defines them, and the
// executable's own definitions (see cobol_exports.cpp) are not found this way.
const Libcob* libcob_through(void* handle) {
    return new Libcob{
        symbol<int (*)()>(handle, "cob_tidy"),
        symbol<Global* (*)()>(handle, "cob_get_global_ptr"),
        symbol<void (*)(Field*)>(handle, "cob_display_command_line"),
        symbol<void* (*)(int, int*, char***, char***, char**)>(handle, "cob_command_line"),
        symbol<void (*)(void*)>(handle, "cob_set_cancel"),
        handle};
}

std::vector<struct sigaction> dispositions() {
    std::vector<struct sigaction> all(NSIG);
    for (int s = 1; s < NSIG; ++s) ::sigaction(s, nullptr, &all[s]);
    return all;
}

bool same_disposition(const struct sigaction& a, const struct sigaction& b) {
    return a.sa_handler == b.sa_handler && a.sa_flags == b.sa_flags;
}

}  // namespace

bool start_cobol_ahead(void* handle) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.ahead != nullptr || s.libcob.load() != nullptr) return false;
    auto init = symbol<void (*)(int, char**)>(handle, "cob_init");
    if (init == nullptr) return false;
    const std::string locale_before = ::setlocale(LC_ALL, nullptr);
    const std::vector<struct sigaction> before = dispositions();
    auto* ahead = new Ahead{libcob_through(handle), {}, {}};
    init(1, arguments);
    ahead->locale = ::setlocale(LC_ALL, nullptr);
    const std::vector<struct sigaction> after = dispositions();
    for (int n = 1; n < NSIG; ++n) {
        if (same_disposition(before[n], after[n])) continue;
        ahead->handlers.emplace_back(n, after[n]);
        ::sigaction(n, &before[n], nullptr);
    }
    ::setlocale(LC_ALL, locale_before.c_str());
    s.ahead = ahead;
    return true;
}

namespace {

// What cob_init would have done to the process, done now.
const Libcob* take_ahead(const Ahead& ahead) {
    ::setlocale(LC_ALL, ahead.locale.c_str());
    for (const auto& [number, action] : ahead.handlers) ::sigaction(number, &action, nullptr);
    return ahead.libcob;
}

}  // namespace

void cobol_attach(void* handle) {
    State& s = state();
    if (s.libcob.load(std::memory_order_acquire) != nullptr) return;
    std::lock_guard lock(s.mutex);
    if (s.libcob.load(std::memory_order_relaxed) != nullptr) return;
    const Libcob* libcob;
    if (s.ahead != nullptr) {
        libcob = take_ahead(*s.ahead);
    } else {
        auto init = symbol<void (*)(int, char**)>(handle, "cob_init");
        if (init == nullptr) return;
        libcob = libcob_through(handle);
        init(1, arguments);
    }
    // cob_init installs its own SIGPIPE handler; a write to a closed pipe must
    // stay an error result here, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    end_by_the_signal_after_libcob_handler();
    std::string_view text = command_line();
    if (!text.empty()) display_command_line(s, *libcob, text);
    s.libcob.store(libcob, std::memory_order_release);
}

intptr_t cobol_call(void* address, const intptr_t* args, size_t count) {
    const Libcob* libcob = state().libcob.load(std::memory_order_acquire);
    intptr_t result;
#if RTS_LIBCOB_TYPES
    if (libcob != nullptr && libcob->global != nullptr) {
        // A caller frame: without an active COBOL module the entry takes its
        // parameter count from the process arguments, and EXIT PROGRAM is
        // ignored.
        cob_global* global = libcob->global();
        cob_module frame{};
        frame.module_name = "quendar";
        frame.next = global->cob_current_module;
        int previous_params = global->cob_call_params;
        global->cob_current_module = &frame;
        global->cob_call_params = static_cast<int>(count);
        result = dispatch_all(address, args);
        global->cob_current_module = frame.next;
        global->cob_call_params = previous_params;
    } else {
        result = dispatch_all(address, args);
    }
#else
    (void)libcob, (void)count;
    result = dispatch_all(address, args);
#endif
    std::fflush(stdout);  // DISPLAY ... WITH NO ADVANCING stays buffered otherwise
    return result;
}

intptr_t cobol_call_main(void* address) {
    // No caller frame: libcob sees no caller, as under its own runner. The
    // entry reads no parameters it was not given: a main program has none.
    static constexpr intptr_t none[max_arguments] = {};
    intptr_t result = dispatch_all(address, none);
    std::fflush(stdout);
    return result;
}

void cobol_set_arguments(std::string_view program_name, std::string_view command_line) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const Libcob* libcob = s.libcob.load(std::memory_order_relaxed);
    if (libcob == nullptr || libcob->command_line == nullptr) return;
    std::vector<char*>& argv = s.argument_vectors.emplace_back();
    argv.push_back(s.words.emplace_back(program_name).data());
    for (size_t at = 0; at < command_line.size();) {
        at = command_line.find_first_not_of(' ', at);
        if (at == std::string_view::npos) break;
        size_t end = std::min(command_line.find(' ', at), command_line.size());
        argv.push_back(s.words.emplace_back(command_line.substr(at, end - at)).data());
        at = end;
    }
    int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    char** vector = argv.data();
    libcob->command_line(0, &argc, &vector, nullptr, nullptr);
}

void cobol_set_cancel(void* module) {
    const Libcob* libcob = state().libcob.load(std::memory_order_acquire);
    if (libcob == nullptr || libcob->set_cancel == nullptr) return;
    libcob->set_cancel(module);
#if RTS_LIBCOB_TYPES
    // libcob fills the module's path (FUNCTION MODULE-PATH) only for what its
    // own resolver loaded; the run-time's loader knows the file of the rest.
    auto* m = static_cast<cob_module*>(module);
    if (m->module_path == nullptr || *m->module_path != nullptr) return;
    Dl_info info;
    if (::dladdr(m->module_entry.funcvoid, &info) == 0 || info.dli_fname == nullptr) return;
    std::string path = info.dli_fname;
    if (!path.starts_with('/')) {
        char directory[4096];
        if (::getcwd(directory, sizeof directory) == nullptr) return;
        if (path.starts_with("./")) path.erase(0, 2);
        path = std::string(directory) + "/" + path;
    }
    State& s = state();
    std::lock_guard lock(s.mutex);
    *m->module_path = s.module_paths.emplace_back(std::move(path)).c_str();
#endif
}

void* cobol_function(const char* name) {
    const Libcob* libcob = state().libcob.load(std::memory_order_acquire);
    return libcob != nullptr ? ::dlsym(libcob->handle, name) : nullptr;
}

int cobol_call_params() {
#if RTS_LIBCOB_TYPES
    const Libcob* libcob = state().libcob.load(std::memory_order_acquire);
    if (libcob != nullptr && libcob->global != nullptr) return libcob->global()->cob_call_params;
#endif
    return 0;
}

void cobol_set_command_line(std::string_view text) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (const Libcob* libcob = s.libcob.load(std::memory_order_relaxed))
        display_command_line(s, *libcob, text);
}

void cobol_tidy() {
    State& s = state();
    const Libcob* libcob = s.libcob.load(std::memory_order_acquire);
    if (libcob == nullptr || libcob->tidy == nullptr) return;
    if (!s.tidied.exchange(true)) libcob->tidy();
}

}  // namespace rts
