// Which pages of code this process has mapped, from its page map, and
// mapping them again in a forked child.
#include "code_pages.h"

#include "fd.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace warm {
namespace {

constexpr uint64_t page_present = uint64_t{1} << 63;

// Adds the runs of present pages among `count` pages from `start`.
void add_present(int pagemap, uintptr_t start, size_t count, size_t page, std::vector<PageRange>& ranges) {
    std::vector<uint64_t> entries(count);
    ssize_t got = ::pread(pagemap, entries.data(), count * sizeof(uint64_t),
                          static_cast<off_t>(start / page * sizeof(uint64_t)));
    if (got <= 0) return;
    size_t known = static_cast<size_t>(got) / sizeof(uint64_t);
    for (size_t i = 0; i < known;) {
        if (!(entries[i] & page_present)) {
            ++i;
            continue;
        }
        size_t first = i;
        while (i < known && (entries[i] & page_present)) ++i;
        ranges.push_back({start + first * page, (i - first) * page});
    }
}

}  // namespace

std::vector<PageRange> mapped_code() {
    std::vector<PageRange> ranges;
    FILE* maps = std::fopen("/proc/self/maps", "re");
    Fd pagemap(::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC));
    if (maps == nullptr || !pagemap) {
        if (maps != nullptr) std::fclose(maps);
        return ranges;
    }
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    char line[4096];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long start = 0, end = 0, inode = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %lu", &start, &end, perms, &inode) != 4) continue;
        if (inode == 0 || perms[2] != 'x') continue;
        add_present(pagemap.get(), start, (end - start) / page, page, ranges);
    }
    std::fclose(maps);
    return ranges;
}

void map_again(const std::vector<PageRange>& ranges) {
    for (const PageRange& r : ranges) ::madvise(reinterpret_cast<void*>(r.start), r.length, MADV_POPULATE_READ);
}

}  // namespace warm
