// Which pages this process has mapped, from its page map, and mapping them
// again, or copying them, in a forked child.
#include "code_pages.h"

#include "fd.h"

#include <rts/dynamic_section.h>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace warm {
namespace {

constexpr uint64_t page_present = uint64_t{1} << 63;

// Mappings larger than this are reservations (a sanitizer's shadow memory,
// say), not memory a launch has used: they are passed over.
constexpr size_t largest_mapping = size_t{1} << 30;

// Adds the runs of present pages among `count` pages from `start`.
void add_present(int pagemap, uintptr_t start, size_t count, size_t page, std::vector<PageRange>& ranges) {
    if (count * page > largest_mapping) return;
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

// Each present run of the mappings in /proc/self/maps that `wanted` takes
// (given the line's permissions and inode).
template <class Wanted>
std::vector<PageRange> present_pages(Wanted&& wanted) {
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
        int name_at = 0;
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %lu %n", &start, &end, perms, &inode, &name_at) != 4) continue;
        if (!wanted(perms, inode, line + name_at)) continue;
        add_present(pagemap.get(), start, (end - start) / page, page, ranges);
    }
    std::fclose(maps);
    return ranges;
}

// The page of each function an object runs as the process exits: its
// DT_FINI and its DT_FINI_ARRAY.
int add_exit_functions(dl_phdr_info* info, size_t, void* data) {
    auto& ranges = *static_cast<std::vector<PageRange>*>(data);
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto add = [&](uintptr_t function) {
        if (function != 0) ranges.push_back({function & ~(page - 1), page});
    };
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
        const auto* dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        uintptr_t array = 0;
        size_t array_size = 0;
        for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
            // Unlike the tables the dynamic loader uses itself, these stay
            // relative to the object's base in memory.
            if (d->d_tag == DT_FINI) add(info->dlpi_addr + d->d_un.d_ptr);
            if (d->d_tag == DT_FINI_ARRAY) array = info->dlpi_addr + d->d_un.d_ptr;
            if (d->d_tag == DT_FINI_ARRAYSZ) array_size = d->d_un.d_val;
        }
        for (size_t at = 0; array != 0 && at + sizeof(uintptr_t) <= array_size; at += sizeof(uintptr_t)) {
            uintptr_t function;
            std::memcpy(&function, reinterpret_cast<const void*>(array + at), sizeof function);
            // -1 and 0 end or pad the array in some objects.
            if (function != ~uintptr_t{0}) add(function);
        }
    }
    return 0;
}

// Whether [start, start + length) lies in one of the object's loaded segments.
bool inside_object(const dl_phdr_info* info, uintptr_t start, size_t length) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        uintptr_t from = info->dlpi_addr + segment.p_vaddr;
        if (start >= from && start + length <= from + segment.p_memsz) return true;
    }
    return false;
}

int add_lookup_pages(dl_phdr_info* info, size_t, void* data) {
    auto& ranges = *static_cast<std::vector<PageRange>*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
        const auto* dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        const rts::DynamicTables tables = rts::DynamicTables::of(info->dlpi_addr, dynamic);
        if (tables.strings != 0 && tables.soname && inside_object(info, tables.strings + *tables.soname, 1))
            ranges.push_back({tables.strings + *tables.soname, 1});
        rts::GnuHashHeader header;
        if (tables.gnu_hash != 0 && inside_object(info, tables.gnu_hash, sizeof header)) {
            std::memcpy(&header, reinterpret_cast<const void*>(tables.gnu_hash), sizeof header);
            if (inside_object(info, tables.gnu_hash, header.through_buckets()))
                ranges.push_back({tables.gnu_hash, header.through_buckets()});
        }
    }
    return 0;
}

}  // namespace

std::vector<PageRange> loader_lookup_pages() {
    std::vector<PageRange> ranges;
    ::dl_iterate_phdr(add_lookup_pages, &ranges);
    return ranges;
}

std::vector<PageRange> mapped_locale_data() {
    return present_pages([](const char* perms, unsigned long inode, const char* name) {
        return inode != 0 && perms[0] == 'r' && perms[1] == '-' && perms[2] == '-' &&
               (std::strstr(name, "/locale/") != nullptr || std::strstr(name, "/gconv/") != nullptr);
    });
}

std::vector<PageRange> mapped_code() {
    std::vector<PageRange> ranges =
        present_pages([](const char* perms, unsigned long inode, const char*) { return inode != 0 && perms[2] == 'x'; });
    ::dl_iterate_phdr(add_exit_functions, &ranges);
    return ranges;
}

std::vector<PageRange> exit_code() {
    std::vector<PageRange> ranges;
    ::dl_iterate_phdr(add_exit_functions, &ranges);
    return ranges;
}

namespace {

// Applies `advice` to the ranges a piece at a time, and stops as soon as
// `until` is readable: a request that has come goes first, and the pages
// not mapped yet are faulted in by the launch as it needs them.
void populate(const std::vector<PageRange>& ranges, int advice, int until) {
    constexpr size_t piece = 64 * 4096;
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (const PageRange& given : ranges) {
        // Whole pages: madvise takes nothing else.
        uintptr_t first = given.start & ~(page - 1);
        PageRange r{first, (given.start + given.length + page - 1 - first) & ~(page - 1)};
        for (size_t at = 0; at < r.length; at += piece) {
            pollfd ready{until, POLLIN, 0};
            if (until >= 0 && ::poll(&ready, 1, 0) == 1) return;
            ::madvise(reinterpret_cast<void*>(r.start + at), std::min(piece, r.length - at), advice);
        }
    }
}

}  // namespace

void map_again(const std::vector<PageRange>& ranges, int until) { populate(ranges, MADV_POPULATE_READ, until); }

std::vector<PageRange> writable_pages() {
    // Private and writable only: a shared mapping's pages are the same
    // pages in every process, and the kernel's own ([vvar], [vdso]) are
    // no one's to copy.
    return present_pages([](const char* perms, unsigned long, const char* name) {
        return perms[0] == 'r' && perms[1] == 'w' && perms[3] == 'p' && std::strncmp(name, "[v", 2) != 0;
    });
}

void copy_shared_pages(const std::vector<PageRange>& ranges, int until) {
    populate(ranges, MADV_POPULATE_WRITE, until);
}

}  // namespace warm
