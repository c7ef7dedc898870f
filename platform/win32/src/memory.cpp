// GlobalAlloc/GlobalFree and LocalAlloc/LocalLock/LocalUnlock/LocalFree.
//
// Every block starts with a 16-byte header; the word just below the value a
// caller holds tells what it holds:
//   fixed:    [ size | fixed_tag ][ data... ]      the caller holds &data
//   moveable: [ moveable_tag | class, locks ][ data... ]  the caller holds &locks
// so one read at value - 8 tells a fixed address from a moveable handle, and
// a moveable handle is never its block's address. Blocks never move. A
// moveable block's second word holds its lock count in the low 56 bits and
// in the top byte the pool class it returns to when released.
#include "last_error.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace win32 {

using namespace detail;

namespace {

constexpr uint64_t fixed_tag = 0x4b46495845444b31ull;
constexpr uint64_t moveable_tag = 0x4b4d4f5645414b31ull;
constexpr size_t header_size = 16;

struct Header {
    uint64_t first;   // fixed: the size; moveable: moveable_tag
    uint64_t second;  // fixed: fixed_tag; moveable: its class and lock count
};
static_assert(sizeof(Header) == header_size);

enum class Kind { none, fixed, moveable };

Kind kind_of(const void* value) {
    if (value == nullptr) return Kind::none;
    uint64_t word;
    std::memcpy(&word, static_cast<const char*>(value) - 8, sizeof word);
    if (word == fixed_tag) return Kind::fixed;
    if (word == moveable_tag) return Kind::moveable;
    return Kind::none;
}

Header* header_of(void* value, Kind kind) {
    auto* bytes = static_cast<char*>(value);
    return reinterpret_cast<Header*>(kind == Kind::fixed ? bytes - 16 : bytes - 8);
}

constexpr unsigned class_shift = 56;
constexpr uint64_t lock_mask = (uint64_t{1} << class_shift) - 1;

std::atomic_ref<uint64_t> locks_of(void* handle) {
    return std::atomic_ref<uint64_t>(header_of(handle, Kind::moveable)->second);
}

// Output forwarding allocates one small moveable block per line and its
// receiver frees it, at rates where malloc and free would be most of the
// cost. So each thread keeps released small moveable blocks by size and
// hands them out again; a block released on another thread joins that
// thread's pool. A pooled block's first word links the pool and its second
// is 0, so a stale handle or address of it is still refused. Sanitizer
// builds take every block from malloc, so that a use after release is caught.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool pooling = false;
#else
constexpr bool pooling = true;
#endif
constexpr size_t pool_granule = 16;
constexpr size_t pool_classes = 16;  // blocks of up to 256 bytes, header included
constexpr uint32_t pool_depth = 256;  // blocks kept per class and thread

// Trivially destructible, so that it stays usable while the thread's other
// destructors run; the drain below empties it and closes it first.
struct Pool {
    void* head[pool_classes];
    uint32_t count[pool_classes];
    bool closed;
};
thread_local Pool pool;

struct PoolDrain {
    ~PoolDrain() {
        pool.closed = true;
        for (size_t k = 0; k < pool_classes; ++k) {
            while (void* raw = pool.head[k]) {
                std::memcpy(&pool.head[k], raw, sizeof(void*));
                std::free(raw);
            }
            pool.count[k] = 0;
        }
    }
};
thread_local PoolDrain pool_drain;

// The class whose blocks hold `size` bytes; pool_classes when none does.
size_t pool_class(size_t size) {
    return size == 0 ? 0 : std::min((size - 1) / pool_granule, pool_classes);
}

// A block of at least `size` bytes, and in `k` the class it returns to
// (pool_classes: it goes back to malloc).
void* pooled_block(size_t size, size_t& k) {
    k = pool_class(size);
    if (k == pool_classes) return std::malloc(size);
    if (void* raw = pool.head[k]) {
        std::memcpy(&pool.head[k], raw, sizeof(void*));
        --pool.count[k];
        return raw;
    }
    return std::malloc((k + 1) * pool_granule);
}

void release_moveable(void* raw, size_t k) {
    if (!pooling || k >= pool_classes || pool.closed || pool.count[k] == pool_depth) {
        std::free(raw);
        return;
    }
    // A thread that only releases blocks made elsewhere keeps them too, so
    // its pool must be drained when it ends as well.
    (void)&pool_drain;
    std::memcpy(raw, &pool.head[k], sizeof(void*));
    pool.head[k] = raw;
    ++pool.count[k];
}

void* allocate(size_t bytes, bool zero, bool moveable) {
    if (bytes > SIZE_MAX - header_size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* raw;
    size_t k = pool_classes;
    if (pooling && moveable) {
        raw = pooled_block(header_size + bytes, k);
        if (raw != nullptr && zero) std::memset(raw, 0, header_size + bytes);
    } else {
        raw = zero ? std::calloc(1, header_size + bytes) : std::malloc(header_size + bytes);
    }
    if (raw == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* header = static_cast<Header*>(raw);
    if (moveable) {
        *header = {moveable_tag, static_cast<uint64_t>(k) << class_shift};
        return reinterpret_cast<char*>(raw) + 8;
    }
    *header = {bytes, fixed_tag};
    return reinterpret_cast<char*>(raw) + header_size;
}

// Null when released; the value itself, with ERROR_INVALID_HANDLE, when it
// is no block of ours.
void* release(void* value) {
    Kind kind = kind_of(value);
    if (kind == Kind::none) {
        if (value != nullptr) SetLastError(ERROR_INVALID_HANDLE);
        return value;
    }
    Header* header = header_of(value, kind);
    const auto k = static_cast<size_t>(header->second >> class_shift);
    *header = {0, 0};  // a second release of the same value is refused
    if (kind == Kind::moveable) {
        release_moveable(header, k);  // k is the class only for a moveable block
    } else {
        std::free(header);
    }
    return nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    return allocate(bytes, (flags & GMEM_ZEROINIT) != 0, false);
}

HGLOBAL GlobalFree(HGLOBAL block) { return release(block); }

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    return allocate(bytes, (flags & LMEM_ZEROINIT) != 0, (flags & LMEM_MOVEABLE) != 0);
}

void* LocalLock(HLOCAL block) {
    switch (kind_of(block)) {
    case Kind::fixed: return block;
    case Kind::moveable:
        locks_of(block).fetch_add(1);
        return static_cast<char*>(block) + 8;
    case Kind::none: break;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

BOOL LocalUnlock(HLOCAL block) {
    switch (kind_of(block)) {
    case Kind::fixed: return fail(ERROR_NOT_LOCKED);
    case Kind::moveable: {
        auto locks = locks_of(block);
        uint64_t word = locks.load();
        while ((word & lock_mask) != 0 && !locks.compare_exchange_weak(word, word - 1)) {
        }
        const uint64_t seen = word & lock_mask;
        // TRUE while still locked; FALSE with ERROR_SUCCESS once unlocked.
        if (seen > 1) return TRUE;
        return fail(seen == 1 ? ERROR_SUCCESS : ERROR_NOT_LOCKED);
    }
    case Kind::none: break;
    }
    return fail(ERROR_INVALID_HANDLE);
}

HLOCAL LocalFree(HLOCAL block) { return release(block); }

}  // namespace win32
