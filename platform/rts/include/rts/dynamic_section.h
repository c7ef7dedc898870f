// What a loaded object's dynamic section says of its own tables, for the
// layers that read them in memory: the run-time's look-up of an object's own
// entries and the launch server's list of the pages the dynamic loader reads.
#pragma once

#include <elf.h>
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace rts {

// An address in a loaded object's dynamic section. The dynamic loader
// relocates them in place on this platform; one left as it is (in a
// read-only section, as the vDSO's) is an offset from the object's base,
// and smaller than it.
inline uintptr_t dynamic_address(uintptr_t base, ElfW(Addr) value) {
    return value < base ? base + value : value;
}

// The tables of the object loaded at `base` whose dynamic section is at
// `dynamic`; 0 for a table it names none of.
struct DynamicTables {
    uintptr_t strings = 0;         // DT_STRTAB
    uintptr_t symbols = 0;         // DT_SYMTAB
    uintptr_t gnu_hash = 0;        // DT_GNU_HASH
    std::optional<size_t> soname;  // DT_SONAME: the name's offset in the strings

    static DynamicTables of(uintptr_t base, const ElfW(Dyn)* dynamic) {
        DynamicTables tables;
        for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
            switch (d->d_tag) {
                case DT_STRTAB: tables.strings = dynamic_address(base, d->d_un.d_ptr); break;
                case DT_SYMTAB: tables.symbols = dynamic_address(base, d->d_un.d_ptr); break;
                case DT_GNU_HASH: tables.gnu_hash = dynamic_address(base, d->d_un.d_ptr); break;
                case DT_SONAME: tables.soname = d->d_un.d_val; break;
                default: break;
            }
        }
        return tables;
    }
};

// The start of a GNU hash table. The filter's words (ElfW(Addr) each)
// follow it, then the buckets and the chains (uint32_t each).
struct GnuHashHeader {
    uint32_t bucket_count;
    uint32_t first_symbol;
    uint32_t bloom_size;  // in words
    uint32_t bloom_shift;

    // The bytes from the header to the end of the buckets.
    size_t through_buckets() const {
        return sizeof(GnuHashHeader) + size_t{bloom_size} * sizeof(ElfW(Addr)) +
               size_t{bucket_count} * sizeof(uint32_t);
    }
};

}  // namespace rts
