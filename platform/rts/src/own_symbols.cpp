// Look-up in a loaded object's own dynamic symbol table through its GNU hash
// table: a Bloom filter, buckets, and chains of hashes whose lowest bit ends
// a chain.
#include "own_symbols.h"

#include <cstring>
#include <elf.h>
#include <link.h>

namespace rts {

namespace {

// The filter's words are as wide as a pointer, so 64 bits on a 64-bit platform.
constexpr uint32_t bloom_word_bits = sizeof(uintptr_t) * 8;

// Addresses in the dynamic section are relocated in place by the dynamic
// loader on this platform; an unrelocated one is smaller than the base.
uintptr_t address_of(uintptr_t base, ElfW(Addr) value) {
    return value < base ? base + value : value;
}

}  // namespace

uint32_t symbol_hash(std::string_view name) {
    uint32_t h = 5381;
    // Wraps modulo 2^32 as the table's hashes do; "A" gives 5381 * 33 + 65 = 177638. A signed char
    // would change the hash of bytes above 0x7F.
    for (unsigned char c : name) h = h * 33 + c;
    return h;
}

OwnSymbols::OwnSymbols(const link_map* map) {
    if (map == nullptr || map->l_ld == nullptr) return;
    base_ = map->l_addr;
    const uint32_t* gnu_hash = nullptr;
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
            case DT_GNU_HASH:
                gnu_hash = reinterpret_cast<const uint32_t*>(address_of(base_, d->d_un.d_ptr));
                break;
            case DT_STRTAB:
                strings_ = reinterpret_cast<const char*>(address_of(base_, d->d_un.d_ptr));
                break;
            case DT_SYMTAB:
                symbols_ = reinterpret_cast<const void*>(address_of(base_, d->d_un.d_ptr));
                break;
            default:
                break;
        }
    }
    if (gnu_hash == nullptr || strings_ == nullptr || symbols_ == nullptr) return;
    bucket_count_ = gnu_hash[0];
    first_symbol_ = gnu_hash[1];
    bloom_size_ = gnu_hash[2];
    bloom_shift_ = gnu_hash[3];
    // Both counts are divisors in function(). Returning here leaves buckets_ null, so usable() is
    // false.
    if (bucket_count_ == 0 || bloom_size_ == 0) return;
    // The parts lie back to back: four header words, the filter, the buckets, then the chain.
    bloom_ = reinterpret_cast<const uintptr_t*>(gnu_hash + 4);
    buckets_ = reinterpret_cast<const uint32_t*>(bloom_ + bloom_size_);
    chain_ = buckets_ + bucket_count_;
}

void* OwnSymbols::function(std::string_view name, uint32_t hash, bool* indirect) const {
    *indirect = false;
    if (!usable()) return nullptr;
    uintptr_t word = bloom_[(hash / bloom_word_bits) % bloom_size_];
    uintptr_t mask = uintptr_t{1} << (hash % bloom_word_bits) |
                     uintptr_t{1} << ((hash >> bloom_shift_) % bloom_word_bits);
    // A clear bit proves the name absent; two set bits only mean it may be there, so the chain
    // decides.
    if ((word & mask) != mask) return nullptr;
    uint32_t index = buckets_[hash % bucket_count_];
    // An empty bucket holds 0, which is below the first hashed symbol; going on would wrap the
    // chain index.
    if (index < first_symbol_) return nullptr;
    const auto* symbols = static_cast<const ElfW(Sym)*>(symbols_);
    for (;; ++index) {
        uint32_t chained = chain_[index - first_symbol_];
        // Bit 0 of a chain word marks the end and is left out of the comparison, so the name
        // itself must still be compared.
        if ((chained | 1) == (hash | 1)) {
            const ElfW(Sym)& s = symbols[index];
            const char* candidate = strings_ + s.st_name;
            // The name need not be terminated, so its length bounds the comparison. The byte after
            // it rules out longer symbols: "PAYROLL" has "R" where "PAY" ends.
            if (std::strncmp(candidate, name.data(), name.size()) == 0 &&
                candidate[name.size()] == '\0' && s.st_shndx != SHN_UNDEF) {
                unsigned type = ELF64_ST_TYPE(s.st_info);
                // Falls into the next test and returns null; the flag is what makes own_function
                // ask the dynamic loader.
                if (type == STT_GNU_IFUNC) *indirect = true;
                if (type != STT_FUNC) return nullptr;
                return reinterpret_cast<void*>(base_ + s.st_value);
            }
        }
        if ((chained & 1) != 0) return nullptr;
    }
}

}  // namespace rts
