// The run-time tests' registry and object directory.
#include "fixture.h"

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <thread>

namespace rts_test {

namespace {

// Process-wide counts, atomic so that entries and set-ups running on several threads at once are
// each counted.
std::atomic<int> entered{0};
std::atomic<int> set_up_count{0};
std::atomic<int> slow_set_up_count{0};

extern "C" int32_t test_rts_which() { return 0; }

// The count goes up before anything is stored, so even a call that fails on a bad pointer shows as
// entered. With value -5, *out becomes -5 and the result is -4.
extern "C" int32_t test_checked_entry(int32_t* out, int32_t value) {
    entered.fetch_add(1);
    *out = value;
    return value + 1;
}

extern "C" int32_t test_decorated() { return 8; }

// Adds all sixteen pointer-wide parameters, so one that arrives cut to 32 bits or in the wrong
// place as garbage changes the sum.
extern "C" intptr_t test_plain(intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e,
                               intptr_t f, intptr_t g, intptr_t h, intptr_t i, intptr_t j,
                               intptr_t k, intptr_t l, intptr_t m, intptr_t n, intptr_t o,
                               intptr_t p) {
    return a + b + c + d + e + f + g + h + i + j + k + l + m + n + o + p;
}

extern "C" int32_t test_slow_set_up();

int32_t rts_data = 5;

// (native integer by reference, native integer by value): slots 0 and 1,
// two spaces to the 4-byte boundary, then the elements.
alignas(4) const uint8_t checked_descriptor[] = {
    0x04, 2, 0, 0, 1, 0, ' ', ' ',
    4, 0, 0, 0, 0x0d, 0x00, 9, 0x14,
    4, 0, 0, 0, 0x0d, 0x80, 9, 0x14,
};

// Flags 0 and count 0, then two spaces that pad the 2-byte header to the 4-byte boundary; no
// elements follow.
alignas(4) const uint8_t no_parameters[] = {0x00, 0, ' ', ' '};

const rts::EntryDeclaration counting_entries[] = {{"checked_entry", checked_descriptor}};
const rts::EntryDeclaration slow_entries[] = {{"slow_set_up", no_parameters}};

}  // namespace

void CountingStorage::set_initial_values(CountingStorage& s) {
    set_up_count.fetch_add(1);
    s.value = 3;
}

// Built on first use and shared by the registry and the tests, so both see the same set-up state.
rts::Program<CountingStorage>& counting_program() {
    static rts::Program<CountingStorage> program("COUNTING", counting_entries, nullptr);
    return program;
}

void SlowStorage::set_initial_values(SlowStorage& s) {
    // Counted before the sleep, so a second set-up that overlaps the first is already visible in
    // the count.
    slow_set_up_count.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Exactly 12 bytes, the trailing space included: name is filled and has no terminating NUL.
    std::memcpy(s.name, "wctrlthread ", 12);
    s.counter = 7;
}

rts::Program<SlowStorage>& slow_program() {
    static rts::Program<SlowStorage> program("SLOW", slow_entries, nullptr);
    return program;
}

namespace {

// Reads the storage without going through data(): the run-time must have set
// it up before entering.
extern "C" int32_t test_slow_set_up() {
    // Yields 7 after set-up, and -1 if the entry was reached before it.
    return slow_program().is_set_up() ? slow_program().data().counter : -1;
}

}  // namespace

int set_ups() { return set_up_count.load(); }
int slow_set_ups() { return slow_set_up_count.load(); }
int checked_entries() { return entered.load(); }

std::string build_dir() {
    const char* build = std::getenv("QUENDAR_BUILD_DIR");
    return build != nullptr ? build : ".";
}

std::string objects_dir() { return build_dir() + "/standins/rts"; }

void ensure_registry() {
    // The static initializer runs the lambda once per process, even with concurrent callers. The
    // writer and the program list are static too, so they outlive this call.
    static const bool done = [] {
        static rts::RegistryWriter writer;
        // Names are registered with a leading underscore, while callers and the entry declarations
        // leave it out.
        writer.add(rts::entry_kind::code, reinterpret_cast<void*>(&test_rts_which), "_rts_which")
            .add(rts::entry_kind::data, &rts_data, "_rts_data")
            .add(rts::entry_kind::code, reinterpret_cast<void*>(&test_checked_entry),
                 "_checked_entry")
            .add(rts::entry_kind::code, reinterpret_cast<void*>(&test_decorated), "_decorated@8")
            .add(rts::entry_kind::code, reinterpret_cast<void*>(&test_plain), "_plain")
            .add(rts::entry_kind::code, reinterpret_cast<void*>(&test_slow_set_up),
                 "_slow_set_up");
        static rts::ProgramRecord* programs[] = {&counting_program(), &slow_program()};
        return rts::hand_over_registry(writer.finish().data(), programs);
    }();
    (void)done;
}

}  // namespace rts_test
