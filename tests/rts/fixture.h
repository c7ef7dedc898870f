// Shared by the run-time tests: where the test objects are, and the test
// executable's registry.
#pragma once

#include <rts/rts.h>

#include <cstdint>
#include <string>

namespace rts_test {

// The build tree the tests run from.
std::string build_dir();

// The directory of the shared objects built for these tests.
std::string objects_dir();

// Hands the test registry over once per process:
//   rts_which        returns 0 (also defined by one.lbr and two.lbr)
//   checked_entry    (int by reference, int by value): stores the value, returns value + 1
//   decorated@8      returns 8
//   plain            no descriptor: returns the sum of up to 16 arguments
//   rts_data         a data item
//   slow_set_up      no parameters; returns the counter of its program's
//                    storage, whose set-up takes a while
void ensure_registry();

// Times checked_entry was entered.
int checked_entries();

// The program record of checked_entry, whose storage counts its set-ups.
struct CountingStorage {
    char text[8];
    int32_t value;
    static void set_initial_values(CountingStorage& s);
};
rts::Program<CountingStorage>& counting_program();
int set_ups();

// The program of slow_set_up: its set-up sleeps, so that callers that come
// at the same moment overlap it.
struct SlowStorage {
    char name[12];
    int32_t counter;
    char untouched[5];
    static void set_initial_values(SlowStorage& s);
};
rts::Program<SlowStorage>& slow_program();
int slow_set_ups();

}  // namespace rts_test
