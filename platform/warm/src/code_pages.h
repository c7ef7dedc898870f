// The code pages a child forked by the server would fault in again.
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
// has mapped now: the code it has run. A forked child gets no page table
// entries for pages of files from its parent, only for its own memory.
std::vector<PageRange> mapped_code();

// Maps the ranges into this process, from the page cache; ranges no longer
// mapped are passed over.
void map_again(const std::vector<PageRange>& ranges);

}  // namespace warm
