// The pages a child forked by the server would fault in again, or copy one
// fault at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace warm {

struct PageRange {
    uintptr_t start;
    size_t length;
};

// The pages of the executable's and the libraries' code that this process
// has mapped now (the code it has run), and those of the functions every
// object runs as the process exits, which a server never runs and each
// launch would fault in one library at a time. A forked child gets no page
// table entries for pages of files from its parent, only for its own memory.
std::vector<PageRange> mapped_code();

// Only the pages of the exit functions' code (as in mapped_code).
std::vector<PageRange> exit_code();

// The pages the dynamic loader reads in every loaded object as a launch
// opens a module: the object's name, which it compares with the name
// opened, and its symbol hash table's filter, which it tests for each
// symbol the module takes from the objects before it.
std::vector<PageRange> loader_lookup_pages();

// The pages of the locale data this process has mapped (as libcob's
// start-up left them), which a launch reads again as it takes that locale.
std::vector<PageRange> mapped_locale_data();

// Maps the ranges into this process, from the page cache; ranges no longer
// mapped are passed over. Stops early once descriptor `until` is readable.
void map_again(const std::vector<PageRange>& ranges, int until);

// The pages of this process's own memory that it may write (the heap, the
// stack, the libraries' data) and has now.
std::vector<PageRange> writable_pages();

// In a forked child: takes its own copy now of each of the ranges it still
// shares with its parent, so that the launch it becomes writes to them
// without a fault apiece. Stops early once descriptor `until` is readable.
void copy_shared_pages(const std::vector<PageRange>& ranges, int until);

// What a child forked ahead of its request makes its own while it waits.
struct PagesAhead {
    std::vector<PageRange> to_map;   // as map_again takes them
    std::vector<PageRange> to_copy;  // as copy_shared_pages takes them
};

}  // namespace warm
