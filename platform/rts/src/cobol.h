// GnuCOBOL modules inside the run-time: libcob initialised on demand through
// the loaded object, entries called under a caller frame, tidied at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rts {

// Initialises libcob through `handle` (an object that depends on it) unless
// that was done before. Safe to call from several threads.
void cobol_attach(void* handle);

// Calls a COBOL entry with the first `count` of `args` (max_arguments values,
// the rest null) under a caller frame, so that it sees the right number of
// parameters, and flushes standard output after it.
intptr_t cobol_call(void* address, const intptr_t* args, size_t count);

// Makes `text` what ACCEPT ... FROM COMMAND-LINE reads, once libcob is there.
void cobol_set_command_line(std::string_view text);

// Runs cob_tidy once if libcob was initialised (closes files, runs exit
// procedures). Nothing may call a COBOL entry afterwards.
void cobol_tidy();

}  // namespace rts
