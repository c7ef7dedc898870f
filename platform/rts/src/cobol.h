// GnuCOBOL modules inside the run-time: libcob initialised on demand through
// the loaded object, entries called under a caller frame, tidied at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rts {

// Loads libcob ahead of `path` when the object there needs it directly, bound
// lazily as a program linked with it is: binding all of libcob and the
// libraries under it at once costs more than the rest of a short run. The
// object itself is then still bound at once by its own load. Nothing happens
// when libcob is loaded already, when the object names a search path of its
// own (which might lead to another libcob), or when libcob cannot be loaded
// (the object's load then reports it).
void cobol_load_runtime_for(const std::string& path);

// Initialises libcob through `handle` (an object that depends on it) unless
// that was done before. Safe to call from several threads.
void cobol_attach(void* handle);

// Calls a COBOL entry with the first `count` of `args` (max_arguments values,
// the rest null) under a caller frame, so that it sees the right number of
// parameters, and flushes standard output after it.
intptr_t cobol_call(void* address, const intptr_t* args, size_t count);

// Calls a COBOL program as the main program of the run: without a caller
// frame, so that libcob treats it as its own runner's main program (CHAINING
// takes the command line's words, C$CALLEDBY finds no caller, EXIT PROGRAM
// runs on), and flushes standard output after it.
intptr_t cobol_call_main(void* address);

// Makes the program's name and the words of `command_line` (split at runs
// of spaces) libcob's argv, as ACCEPT ... FROM ARGUMENT-NUMBER/VALUE,
// C$NARG of a main program and CBL_GC_GETOPT read them. Nothing happens
// before libcob is there.
void cobol_set_arguments(std::string_view program_name, std::string_view command_line);

// libcob's cob_set_cancel, which every COBOL program calls when it sets
// itself up, and then the module's path, when libcob's resolver did not
// load it, from the file the dynamic loader loaded it from.
void cobol_set_cancel(void* module);

// libcob's own definition of `name` (not the executable's), or null before
// libcob is there.
void* cobol_function(const char* name);

// The number of arguments the COBOL call being made passes, as the calling
// program set it just before the call; 0 without libcob.
int cobol_call_params();

// Makes `text` what ACCEPT ... FROM COMMAND-LINE reads, once libcob is there.
void cobol_set_command_line(std::string_view text);

// Runs cob_tidy once if libcob was initialised (closes files, runs exit
// procedures). Nothing may call a COBOL entry afterwards.
void cobol_tidy();

}  // namespace rts
