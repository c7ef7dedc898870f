// The COBOL run-time layer: programs and their storage, the entry registry,
// call by name, the command line, the return code and the end of the run.
//
// The system's programs are sets of extern "C" entries. A by-reference
// parameter is a pointer to the caller's item; a by-value parameter is a
// 32-bit integer (a pointer where the item is a pointer); the result is a
// 32-bit integer. Calls between programs go through call() or call_field(),
// which find the target by name and check the arguments against the entry's
// parameter descriptor before entering it.
#pragma once

#include <rts/descriptor.h>
#include <rts/program.h>
#include <rts/registry.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

namespace rts {

// ---------------------------------------------------------------------------
// Arguments of a call: a call-site element and the value that goes with it.

struct Argument {
    Element element;
    intptr_t value;  // the item's address when by reference, else the value itself
};

namespace argument_detail {
inline constexpr uint8_t integer_digits = 9;
inline constexpr uint8_t numeric_scale = 0x14;
inline constexpr uint32_t pointer_width = sizeof(void*);
inline intptr_t address_of(const void* item) { return reinterpret_cast<intptr_t>(item); }
}  // namespace argument_detail

// Inline: arguments are built on every call, also through cached sites.

// A 4-byte integer item passed by reference; k is kind::native_integer or
// kind::big_endian_integer.
inline Argument integer_by_reference(void* item, uint8_t k = kind::native_integer) {
    using namespace argument_detail;
    return {{4, k, passing::by_reference, integer_digits, numeric_scale}, address_of(item)};
}
// A text item of `width` bytes passed by reference.
inline Argument text_by_reference(void* item, uint32_t width) {
    return {{width, kind::text, passing::by_reference, 0, 0}, argument_detail::address_of(item)};
}
// Any item passed by reference, described by its own element.
inline Argument by_reference(void* item, Element element) {
    return {element, argument_detail::address_of(item)};
}
// A 32-bit value passed by value.
inline Argument by_value(int32_t value) {
    using namespace argument_detail;
    return {{4, kind::native_integer, passing::by_value, integer_digits, numeric_scale}, value};
}
// A pointer item passed by reference (the callee may store an address in it).
inline Argument pointer_by_reference(void** item) {
    using namespace argument_detail;
    return {{pointer_width, kind::pointer, passing::pointer, 0, 0}, address_of(item)};
}
// A pointer passed by value (pointer-wide on this platform).
inline Argument pointer_by_value(const void* pointer) {
    using namespace argument_detail;
    return {{pointer_width, kind::pointer, passing::by_value | passing::pointer, 0, 0},
            address_of(pointer)};
}

// ---------------------------------------------------------------------------
// Call by name.

// The not-found option: with ignore_missing, a target that cannot be found is
// a no-op; without it, a missing target is a run-time error that ends the run
// with run_time_error_exit_code after one line on standard error.
enum class OnMissing { run_time_error, ignore };

// What a call did. `ran` is false only for a missing target under the
// not-found option. `raw` keeps the callee's whole result register, for the
// entries that return an address; `value` is its 32-bit result.
struct CallResult {
    bool ran = false;
    int32_t value = 0;
    intptr_t raw = 0;
    // Not run because the target is there but cannot be used (refused in
    // the current directory, or a file that does not load); the reason has
    // gone to standard error. Only a call with the not-found option returns
    // such a result.
    bool unusable = false;
};

// The exit code of a run that ends on a run-time error (a missing target, a
// file that cannot be loaded, a call refused by a descriptor).
inline constexpr int run_time_error_exit_code = 114;

// One call site that names its target with a literal. The name is resolved on
// the first call that finds it, and the target is kept for later calls.
class CallSite {
public:
    explicit constexpr CallSite(const char* name) : name_(name) {}
    CallSite(const CallSite&) = delete;
    CallSite& operator=(const CallSite&) = delete;

    const char* name() const { return name_; }

private:
    friend CallResult call(CallSite&, std::span<const Argument>, OnMissing);
    const char* name_;
    void* cache_ = nullptr;  // the resolved target, owned by the run-time
};

// Calls the target of a literal call site.
CallResult call(CallSite& site, std::span<const Argument> args = {},
                OnMissing on_missing = OnMissing::run_time_error);
inline CallResult call(CallSite& site, std::initializer_list<Argument> args,
                       OnMissing on_missing = OnMissing::run_time_error) {
    return call(site, std::span<const Argument>(args.begin(), args.size()), on_missing);
}

// Calls the target named by a field: the name ends at the first space or at
// the end of the field. The name is resolved again on every call.
CallResult call_field(const char* field, size_t width, std::span<const Argument> args = {},
                      OnMissing on_missing = OnMissing::run_time_error);
inline CallResult call_field(const char* field, size_t width, std::initializer_list<Argument> args,
                             OnMissing on_missing = OnMissing::run_time_error) {
    return call_field(field, width, std::span<const Argument>(args.begin(), args.size()),
                      on_missing);
}

// Calls the program `name` names, without arguments, as the program a run
// is for (the launcher's requested program, rts-run's NAME). A file that
// loads but holds no entry of the name (and is no program library) is a
// run-time error naming the file and the entry names tried, and a file
// that does not load one naming the file and the loader's reason, whatever
// `on_missing` says: only a target that is not there at all counts as
// missing.
CallResult run_program(std::string_view name, OnMissing on_missing = OnMissing::run_time_error);

// ---------------------------------------------------------------------------
// Start-up, command line, end of run.

using MainEntry = int32_t (*)();

// Runs `main_entry` as the main program of the run and ends the run with its
// result. The registry must have been handed over before. Never returns.
[[noreturn]] void start(void* instance, void* previous_instance, const char* command_line,
                        int32_t show_state, MainEntry main_entry);

// Ends the run: flushes standard output, tidies the COBOL run-time if it was
// initialised (files closed, exit procedures run), calls the run-end hook
// and exits with the return code. Every orderly end comes here: the main
// program's return, STOP RUN in any COBOL program (libcob's cob_stop_run is
// this run-time's), libcob's own errors that end the run, and run-time
// errors. The first thread to end the run does it; any other thread that
// tries waits for the exit. Linux keeps only the low 8 bits of an exit
// status; whole 32-bit return codes travel in reply blocks.
[[noreturn]] void end_run(int32_t return_code);

// The last step of the run, before the process exits: the launcher's
// completion report, which must go out however the run ends. Called once,
// with the code the run ended with, after the COBOL clean-up, so that files
// the program wrote are whole when the report arrives; it returns the code
// the process exits with (the launcher's own rules on a tool's result apply
// to a tool that STOPs RUN as to one that returns). A hook that ends the run
// itself (a run-time error in a call it makes) leaves at once.
using RunEndHook = int32_t (*)(int32_t return_code);
// Sets the hook; null removes it.
void set_run_end_hook(RunEndHook hook);

// The text after the program name on the process command line, or the text
// set last with set_command_line.
std::string_view command_line();
// Copies the command line into a field of `width` bytes, padded with spaces.
void read_command_line(char* field, size_t width);
// Sets the command line that programs called later read (ACCEPT ... FROM
// COMMAND-LINE in a COBOL program included).
void set_command_line(const char* text, size_t length);

// Starts libcob now, through `handle` (libcob, or an object that depends on
// it), in a process whose forks become runs (the launch server): what its
// start-up does to the process (the locale, signal handlers) is undone at
// once and done again when a run first loads a COBOL program, as if libcob
// had started then. libcob reads its settings (COB_ variables, the locale)
// only here, so only a fork whose settings are this process's may run on it.
// False, changing nothing, when libcob has started already or cannot be.
bool start_cobol_ahead(void* handle);

// In a process whose forks become runs: works out once what every run would
// work out the same way for itself (the storage of every program handed
// over, as its first call sets it up; the executable's directory).
void prepare_for_forked_runs();

// ---------------------------------------------------------------------------
// Run-time services.

// Obtains `size` bytes; 0 when obtained, non-zero (and *address null) when not.
int32_t CBL_ALLOC_MEM(void** address, int32_t size, int32_t flags);

// Takes the file name in `name` apart into the 24-byte split block (layout in
// <rts/split_block.h>); 0 on success, non-zero for a block it cannot use.
int32_t CBL_SPLIT_FILENAME(uint8_t* block, const char* name);

// The calling program's lock. Returns 0 when this thread holds it.
int32_t CBL_THREAD_PROG_LOCK(ProgramRecord& program);
int32_t CBL_THREAD_PROG_UNLOCK(ProgramRecord& program);

// A program's first-call initialisation: the first call from any thread runs
// `initialise` under the program lock and then sets `marker` to `done`. The
// marker is read again under the lock, so exactly one thread initialises,
// and later calls never take the lock.
template <class Initialise>
void first_call(ProgramRecord& program, uint8_t& marker, uint8_t done, Initialise&& initialise) {
    if (std::atomic_ref<uint8_t>(marker).load(std::memory_order_acquire) == done) return;
    CBL_THREAD_PROG_LOCK(program);
    if (marker != done) {
        initialise();
        std::atomic_ref<uint8_t>(marker).store(done, std::memory_order_release);
    }
    CBL_THREAD_PROG_UNLOCK(program);
}

// The code address of a known entry (registered, or exported by a loaded
// library or module), or null when there is none or the name is data.
void* entry_address(const char* name, size_t length);

// The value of a text of decimal digits, or nothing when the text is empty,
// holds a character other than 0-9, or does not fit 32 bits.
std::optional<uint32_t> digits_to_number(std::string_view digits);

}  // namespace rts
