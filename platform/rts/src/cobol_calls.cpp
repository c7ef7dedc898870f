// COBOL programs' calls by name: resolved in the run-time's order before
// libcob's, and entered through trampolines that check and trace each call.
//
// Generated code resolves a CALL literal once and keeps the address for the
// call site, and sets the argument count (cob_call_params) before every
// call. So the check and the trace cannot happen at resolution: the address
// handed out is a trampoline's, one per target and name, which runs at each
// call. Only the count can be checked this way: whether an argument was
// passed BY VALUE or BY REFERENCE leaves no trace in the call.
#include "cobol_calls.h"

#include "cobol.h"
#include "dispatch.h"
#include "libcob_types.h"
#include "resolve.h"
#include "run_time_error.h"
#include "trace.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace rts {

namespace {

// Enough for every name a run calls; past it, targets are entered directly,
// unchecked and untraced.
constexpr size_t trampoline_count = 256;

struct Slot {
    const Target* target = nullptr;
    std::string name;  // as the program called it, for the trace and errors
};

struct Trampolines {
    std::mutex mutex;
    std::map<std::pair<const Target*, std::string>, void*> given;
    std::array<Slot, trampoline_count> slots;
    size_t used = 0;
};

Trampolines& trampolines() {
    static auto* t = new Trampolines;
    return *t;
}

// One call through slot `i`: `passed` holds max_arguments values, of which
// the caller passed the first cob_call_params.
intptr_t enter(size_t i, const intptr_t* passed) {
    const Slot& slot = trampolines().slots[i];
    const Target& target = *slot.target;
    const size_t count =
        std::min(static_cast<size_t>(std::max(cobol_call_params(), 0)), max_arguments);
    if (target.checked && count < target.count) {
        trace_call(slot.name, kind_word(target.kind), std::nullopt);
        run_time_error(slot.name, "call refused: the call passes " + arguments(count) +
                                      " where the entry takes " + std::to_string(target.count));
    }
    if (target.program != nullptr && !target.program->is_set_up()) target.program->storage();
    // Parameters the caller did not pass arrive as null, not as what the
    // registers held.
    intptr_t values[max_arguments] = {};
    std::copy_n(passed, count, values);
    const intptr_t raw = dispatch_all(target.address, values);
    if (tracing()) trace_call(slot.name, kind_word(target.kind), static_cast<int32_t>(raw));
    return raw;
}

template <size_t I, size_t... K>
auto trampoline(std::index_sequence<K...>) {
    return +[](decltype(K, intptr_t{})... value) -> intptr_t {
        const intptr_t passed[] = {value...};
        return enter(I, passed);
    };
}

template <size_t... I>
std::array<void*, sizeof...(I)> trampoline_table(std::index_sequence<I...>) {
    return {reinterpret_cast<void*>(trampoline<I>(std::make_index_sequence<max_arguments>{}))...};
}

// The address the COBOL program is to call for `target`.
void* entry_for(const Target* target, const std::string& name) {
    if (!target->checked && !tracing()) return target->address;
    static const std::array<void*, trampoline_count> table =
        trampoline_table(std::make_index_sequence<trampoline_count>{});
    Trampolines& t = trampolines();
    std::lock_guard lock(t.mutex);
    auto [at, added] = t.given.try_emplace({target, name}, nullptr);
    if (!added) return at->second;
    if (t.used == trampoline_count) return at->second = target->address;
    t.slots[t.used] = Slot{target, name};
    return at->second = table[t.used++];
}

// What libcob found itself, entered like the run-time's own targets.
void* entry_for_libcob(void* address, const std::string& name) {
    Target found;
    found.kind = TargetKind::program;
    found.address = address;
    found.cobol = true;
    return entry_for(intern(found), name);
}

std::string folded(std::string name, int fold_case) {
#if RTS_LIBCOB_TYPES
    for (char& c : name) {
        if (fold_case == COB_FOLD_UPPER && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (fold_case == COB_FOLD_LOWER && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
#else
    (void)fold_case;
#endif
    return name;
}

// The run-time's own target of `name`, if it has an entry to enter. A file
// without one (a module, a library) is left to libcob, whose message then
// names the entry it did not find.
const Target* own_target(const Outcome<const Target*>& resolved) {
    return resolved && (*resolved)->address != nullptr ? *resolved : nullptr;
}

// A CALL without ON EXCEPTION whose target neither the run-time nor libcob
// found. A file that is there but does not load is named with the loader's
// reason; anything else gets libcob's message and end of the run.
[[noreturn]] void missing_call(const std::string& name, const Outcome<const Target*>& resolved) {
    if (!resolved && resolved.unusable()) run_time_error(name, resolved.reason());
    if (auto error = reinterpret_cast<void (*)()>(cobol_function("cob_call_error"))) error();
    run_time_error(name, resolved ? "no entry of that name" : resolved.reason());
}

// The routines libcob carries itself, which it finds before any file.
bool libcob_routine(std::string_view name) {
    return name.starts_with("CBL_") || name.starts_with("C$") || name == "SYSTEM" ||
           name == "EXTFH" || (name.size() == 1 && static_cast<unsigned char>(name[0]) >= 0x80);
}

// The address for `called`: the run-time's target, else what
// `libcob_search` finds, else null, or with `error_if_missing` the end of
// the run. A file the run-time found but must not or cannot use is never
// left to libcob, whose search would load a refused file from the current
// directory all the same.
template <class LibcobSearch>
void* entry_of(const std::string& called, LibcobSearch&& libcob_search, bool error_if_missing) {
    const Outcome<const Target*> resolved = resolve(called);
    if (const Target* target = own_target(resolved)) return entry_for(target, called);
    const bool unusable = !resolved && resolved.unusable();
    if (void* found = unusable ? nullptr : libcob_search()) return entry_for_libcob(found, called);
    trace_call(called, "missing", std::nullopt);
    if (error_if_missing) missing_call(called, resolved);
    return nullptr;
}

template <class F>
F libcob_function(const char* name) {
    return reinterpret_cast<F>(cobol_function(name));
}

}  // namespace

void* cobol_resolve_call(const char* name, int fold_case, bool error_if_missing) {
    auto libcob = libcob_function<void* (*)(const char*, int, int)>("cob_resolve_cobol");
    return entry_of(
        folded(name != nullptr ? name : "", fold_case),
        [&] { return libcob != nullptr ? libcob(name, fold_case, 0) : nullptr; },
        error_if_missing);
}

void* cobol_resolve_plain(const char* name) {
    auto libcob = libcob_function<void* (*)(const char*)>("cob_resolve");
    return entry_of(
        name != nullptr ? name : "", [&] { return libcob != nullptr ? libcob(name) : nullptr; },
        false);
}

void* cobol_resolve_field(const void* field, const void* contained, bool error_if_missing,
                          int fold_case) {
#if RTS_LIBCOB_TYPES
    const auto* f = static_cast<const cob_field*>(field);
    const auto* programs = static_cast<const cob_call_struct*>(contained);
    std::string_view text(reinterpret_cast<const char*>(f->data), f->size);
    text = text.substr(0, text.find('\0'));
    const size_t first = text.find_first_not_of(' ');
    text = first == std::string_view::npos
               ? std::string_view{}
               : text.substr(first, text.find_last_not_of(' ') + 1 - first);
    for (const cob_call_struct* p = programs; p != nullptr && p->cob_cstr_name != nullptr; ++p)
        if (text == p->cob_cstr_name) return p->cob_cstr_call.funcvoid;
    auto libcob = libcob_function<void* (*)(const cob_field*, const cob_call_struct*, unsigned, int)>(
        "cob_call_field");
    if (libcob == nullptr) return nullptr;
    if (libcob_routine(text)) return libcob(f, programs, error_if_missing, fold_case);
    return entry_of(
        folded(std::string(text), fold_case), [&] { return libcob(f, programs, 0, fold_case); },
        error_if_missing);
#else
    (void)field, (void)contained, (void)error_if_missing, (void)fold_case;
    return nullptr;
#endif
}

}  // namespace rts
