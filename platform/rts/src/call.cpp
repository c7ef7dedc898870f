// Call by name: resolution in the run-time's fixed order, the per-site cache,
// the check of a call-site list against the entry's descriptor, and entering.
#include "cobol.h"
#include "dispatch.h"
#include "loader.h"
#include "names.h"
#include "outcome.h"
#include "registry_table.h"
#include "resolve.h"
#include "run_time_error.h"
#include "trace.h"

#include <rts/rts.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace rts {

// Targets found outside the registry, kept for the life of the process so
// that call sites can point at them. Bounded by the entries loaded objects
// define.
const Target* intern(const Target& target) {
    using Key = std::tuple<TargetKind, void*, bool, const char*>;
    static std::mutex mutex;
    static auto* pool = new std::map<Key, std::unique_ptr<Target>>;
    std::lock_guard lock(mutex);
    auto& slot = (*pool)[Key{target.kind, target.address, target.cobol, target.path}];
    if (!slot) slot = std::make_unique<Target>(target);
    return slot.get();
}

Outcome<const Target*> resolve(std::string_view name) {
    if (name.empty()) return Outcome<const Target*>::failure("no name given");
    if (name.find('\0') != std::string_view::npos)
        return Outcome<const Target*>::failure("the name holds a NUL byte");
    if (name.find('/') == std::string_view::npos) {
        RegisteredName registered = find_registered(name);
        if (registered.code != nullptr) return registered.code;
        if (registered.data) return Outcome<const Target*>::failure("names a data item, not an entry");
        if (std::optional<Target> loaded = find_loaded_entry(name)) return intern(*loaded);
    }
    Outcome<Target> file = resolve_file(name);
    if (!file) return Outcome<const Target*>::failure_of(file);
    return intern(*file);
}

std::string arguments(size_t n) {
    return std::to_string(n) + (n == 1 ? " argument" : " arguments");
}

namespace {

uint64_t by_value_mask(std::span<const Argument> args) {
    uint64_t mask = 0;
    for (size_t i = 0; i < args.size() && i < 64; ++i)
        if ((args[i].element.passing & passing::by_value) != 0) mask |= uint64_t{1} << i;
    return mask;
}

// Why the call-site list does not fit the entry's descriptor; empty when it fits.
std::string misfit(const Target& target, std::span<const Argument> args) {
    if (args.size() > max_arguments)
        return "the call passes " + arguments(args.size()) + ", more than " +
               std::to_string(max_arguments);
    if (!target.checked) return {};
    if (args.size() != target.count)
        return "the call passes " + arguments(args.size()) + " where the entry takes " +
               std::to_string(target.count);
    uint64_t differ = by_value_mask(args) ^ target.by_value_mask;
    if (differ == 0) return {};
    size_t i = 0;
    while ((differ & (uint64_t{1} << i)) == 0) ++i;
    bool entry_by_value = (target.by_value_mask & (uint64_t{1} << i)) != 0;
    return "the call passes argument " + std::to_string(i + 1) + " " +
           (entry_by_value ? "by reference" : "by value") + " where the entry takes it " +
           (entry_by_value ? "by value" : "by reference");
}

// The name as called. A literal is NUL-terminated and its length is needed
// only where the name is shown (the trace, an error), not on the fast path.
struct CalledName {
    const char* text;
    size_t length = std::string_view::npos;

    std::string_view view() const {
        return length == std::string_view::npos ? std::string_view(text)
                                                : std::string_view(text, length);
    }
};

[[noreturn, gnu::noinline]] void refuse(const Target& target, CalledName name,
                                        std::span<const Argument> args) {
    std::string reason = misfit(target, args);
    trace_call(name.view(), kind_word(target.kind), std::nullopt);
    run_time_error(name.view(), "call refused: " + reason);
}

inline CallResult finish(const Target& target, CalledName name, intptr_t raw) {
    CallResult result{true, static_cast<int32_t>(raw), raw};
    if (tracing()) [[unlikely]]
        trace_call(name.view(), kind_word(target.kind), result.value);
    return result;
}

// A target without a descriptor: nothing says how many parameters it reads,
// so those the caller did not pass arrive as null rather than as whatever
// the registers held, and an entry that tests its parameters sees that they
// are absent.
[[gnu::noinline]] CallResult enter_unchecked(const Target& target, CalledName name,
                                             std::span<const Argument> args) {
    if (args.size() > max_arguments) refuse(target, name, args);
    if (target.address == nullptr) {  // a library or module: loading it was the call
        if (tracing()) trace_call(name.view(), kind_word(target.kind), 0);
        return CallResult{true, 0, 0};
    }
    if (target.program != nullptr && !target.program->is_set_up()) target.program->storage();
    intptr_t values[max_arguments] = {};
    for (size_t i = 0; i < args.size(); ++i) values[i] = args[i].value;
    intptr_t raw;
    if (target.cobol) {
        raw = cobol_call(target.address, values, args.size());
    } else {
        raw = dispatch_all(target.address, values);
        if (target.kind != TargetKind::entry) std::fflush(stdout);
    }
    return finish(target, name, raw);
}

// Registered entries with a descriptor, the routine library's among them,
// come first: this runs on every call through a cached site.
CallResult enter(const Target& target, CalledName name, std::span<const Argument> args) {
    if (!target.checked) return enter_unchecked(target, name, args);
    if (args.size() != target.count || args.size() > max_arguments ||
        by_value_mask(args) != target.by_value_mask)
        refuse(target, name, args);
    if (target.program != nullptr && !target.program->is_set_up()) target.program->storage();
    // The descriptor fixed the count: the entry gets exactly its arguments.
    return finish(target, name, dispatch(target.address, args.data(), args.size()));
}

CallResult missing(std::string_view name, const Outcome<const Target*>& target,
                   OnMissing on_missing) {
    trace_call(name, "missing", std::nullopt);
    if (on_missing == OnMissing::run_time_error) run_time_error(name, target.reason());
    // The not-found option skips what is not there. A file that is there but
    // was refused or does not load is skipped too, but never in silence: a
    // planted or broken library would otherwise vanish without a word.
    if (!target.unusable()) return CallResult{};
    run_time_notice(name, target.reason());
    return CallResult{.unusable = true};
}

// The first call of a site, and every call while its target is missing.
[[gnu::noinline]] CallResult resolve_site(const char* literal, void*& cache,
                                          std::span<const Argument> args, OnMissing on_missing) {
    std::string_view name = literal != nullptr ? literal : "";
    Outcome<const Target*> target = resolve(name);
    // A missing target is not kept: it may be loaded before the next call.
    if (!target) return missing(name, target, on_missing);
    std::atomic_ref<void*>(cache).store(const_cast<Target*>(*target), std::memory_order_release);
    return enter(**target, CalledName{name.data(), name.size()}, args);
}

}  // namespace

CallResult call(CallSite& site, std::span<const Argument> args, OnMissing on_missing) {
    // Kept small: a cached site goes straight to its target.
    if (void* cached = std::atomic_ref<void*>(site.cache_).load(std::memory_order_acquire))
        return enter(*static_cast<const Target*>(cached), CalledName{site.name()}, args);
    return resolve_site(site.name(), site.cache_, args, on_missing);
}

CallResult run_program(std::string_view name, OnMissing on_missing) {
    Outcome<const Target*> target = resolve(name);
    // A file that is there but does not load is no missing program: the
    // reason the loader gave is what the user needs to see.
    if (!target)
        return missing(name, target, target.unusable() ? OnMissing::run_time_error : on_missing);
    const Target& program = **target;
    if (program.kind == TargetKind::module) {
        // The file is there but is no program of that name: running nothing
        // and reporting success would hide it. A program library is loaded
        // on purpose, as every call of one does.
        trace_call(name, kind_word(program.kind), std::nullopt);
        run_time_error(name, std::string("the file ") + (program.path ? program.path : "") +
                                 " holds no entry " +
                                 joined(program_entry_names(base_name(name))));
    }
    if (!program.cobol || program.address == nullptr)
        return enter(program, CalledName{name.data(), name.size()}, {});
    cobol_set_arguments(name, command_line());
    return finish(program, CalledName{name.data(), name.size()}, cobol_call_main(program.address));
}

CallResult call_field(const char* field, size_t width, std::span<const Argument> args,
                      OnMissing on_missing) {
    std::string_view name = field != nullptr ? field_name(field, width) : std::string_view{};
    Outcome<const Target*> target = resolve(name);
    if (!target) return missing(name, target, on_missing);
    return enter(**target, CalledName{name.data(), name.size()}, args);
}

}  // namespace rts
