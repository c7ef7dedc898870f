// GnuCOBOL support. libcob is never linked: its functions are taken with
// dlsym from the first loaded object that depends on it, and only the types
// come from its header.
#include "cobol.h"

#include "dispatch.h"
#include "elf_dependencies.h"

#include <stddef.h>  // libcob's header expects size_t in the global namespace
#include <stdio.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <deque>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <rts/rts.h>
#include <string>

#if __has_include(<libcob/common.h>)
#include <libcob/common.h>
#define RTS_LIBCOB_TYPES 1
#else
#define RTS_LIBCOB_TYPES 0
#endif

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
};

struct State {
    std::mutex mutex;
    std::atomic<bool> runtime_loaded{false};
    std::atomic<const Libcob*> libcob{nullptr};
    std::atomic<bool> tidied{false};
    std::deque<std::string> command_lines;  // libcob may keep the address it was given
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

void cobol_attach(void* handle) {
    State& s = state();
    if (s.libcob.load(std::memory_order_acquire) != nullptr) return;
    std::lock_guard lock(s.mutex);
    if (s.libcob.load(std::memory_order_relaxed) != nullptr) return;
    auto init = symbol<void (*)(int, char**)>(handle, "cob_init");
    if (init == nullptr) return;
    auto* libcob = new Libcob{symbol<int (*)()>(handle, "cob_tidy"),
                              symbol<Global* (*)()>(handle, "cob_get_global_ptr"),
                              symbol<void (*)(Field*)>(handle, "cob_display_command_line")};
    init(1, arguments);
    // cob_init installs its own SIGPIPE handler; a write to a closed pipe must
    // stay an error result here, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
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
