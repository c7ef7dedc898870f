// GlobalAlloc/GlobalFree/GlobalSize and LocalAlloc/LocalLock/LocalUnlock/
// LocalFree.
//
// Every block starts with a 16-byte header; the word just below the value a
// caller holds tells what it holds:
//   fixed:    [ size | fixed_tag ][ data... ]      the caller holds &data
//   moveable: [ moveable_tag + class | locks ][ data... ]  the caller holds &locks
// so one read at value - 8 tells a fixed address from a moveable handle, and
// a moveable handle is never its block's address. Blocks never move. The low
// byte of a moveable block's tag is the pool class it returns to when
// released; its second word is its lock count alone, so that a release need
// not wait for the last unlock's store to reach it.
#include "last_error.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace win32 {

using namespace detail;

namespace {

constexpr uint64_t fixed_tag = 0x4b46495845444b31ull;
constexpr uint64_t moveable_tag = 0x4b4d4f5645414b00ull;  // the low byte holds the class
constexpr uint64_t class_mask = 0xff;
constexpr size_t header_size = 16;

// The pool of released moveable blocks (below): its classes, each
// pool_granule bytes wider than the one before; class pool_classes is that
// of the blocks too big for it.
constexpr size_t pool_granule = 16;
constexpr size_t pool_classes = 16;  // blocks of up to 256 bytes, header included
constexpr uint32_t pool_depth = 256;  // blocks kept per class and thread

struct Header {
    uint64_t first;   // fixed: the size; moveable: moveable_tag + its class
    uint64_t second;  // fixed: fixed_tag; moveable: its lock count
};
static_assert(sizeof(Header) == header_size);

enum class Kind { none, fixed, moveable };

uint64_t word_below(const void* value) {
    uint64_t word;
    std::memcpy(&word, static_cast<const char*>(value) - 8, sizeof word);
    return word;
}

bool is_moveable_tag(uint64_t word) {
    return (word & ~class_mask) == moveable_tag && (word & class_mask) <= pool_classes;
}

bool is_moveable(const void* value) { return value != nullptr && is_moveable_tag(word_below(value)); }

Kind kind_of(const void* value) {
    if (value == nullptr) return Kind::none;
    const uint64_t word = word_below(value);
    if (word == fixed_tag) return Kind::fixed;
    if (is_moveable_tag(word)) return Kind::moveable;
    return Kind::none;
}

Header* header_of(void* value, Kind kind) {
    auto* bytes = static_cast<char*>(value);
    return reinterpret_cast<Header*>(kind == Kind::fixed ? bytes - 16 : bytes - 8);
}

// A block's lock count is changed by whoever holds the block: blocks pass
// between threads by message, which orders their uses, and no caller locks
// one block from two threads at once. So the count is a plain word: a
// locked read-modify-write would cost more than the rest of a line's block,
// and a plain one lets the compiler see that a block just made is unlocked.
uint64_t& locks_of(void* handle) { return header_of(handle, Kind::moveable)->second; }

// Output forwarding allocates one small moveable block per line and its
// receiver frees it, at rates where malloc and free would be most of the
// cost. So each thread keeps released small moveable blocks by size and
// hands them out again; a block released on another thread joins that
// thread's pool. A pooled block's first word links the pool in place of its
// tag, and its second is a lock count, never a tag, so a stale handle or
// address of it is still refused. Sanitizer
// builds take every block from malloc, so that a use after release is caught.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool pooling = false;
#else
constexpr bool pooling = true;
#endif

// Trivially destructible, so that it stays usable while the thread's other
// destructors run. A thread's pool opens when it first keeps a block, which
// is when it arranges the drain below; the drain empties it and closes it.
// Each class counts the room it has left, which is none before the pool
// opens and after it closes, and none ever in the last class (blocks too big
// to keep): so one test tells whether a released block may be kept.
enum class PoolState : uint8_t { unused, open, closed };
struct Pool {
    void* head[pool_classes + 1];
    uint32_t room[pool_classes + 1];
    PoolState state;
};
// The layer is linked into executables only, so its thread variables need
// no lookup call (the default for position-independent code), which would
// also make every path that touches them save registers around it.
[[gnu::tls_model("initial-exec")]] thread_local Pool pool;

struct PoolDrain {
    ~PoolDrain() {
        pool.state = PoolState::closed;
        for (size_t k = 0; k < pool_classes; ++k) {
            while (void* raw = pool.head[k]) {
                std::memcpy(&pool.head[k], raw, sizeof(void*));
                std::free(raw);
            }
            pool.room[k] = 0;
        }
    }
};
thread_local PoolDrain pool_drain;

// The class whose blocks hold `size` bytes; pool_classes when none does.
size_t pool_class(size_t size) {
    return size == 0 ? 0 : std::min((size - 1) / pool_granule, pool_classes);
}

// The block kept in class `k`, taken out of the pool; null when none is.
void* take_kept(size_t k) {
    void* raw = pool.head[k];
    if (raw != nullptr) {
        std::memcpy(&pool.head[k], raw, sizeof(void*));
        ++pool.room[k];
    }
    return raw;
}

// Keeps a released block of class `k` (pool_classes for one too big) when
// the pool is open and has room.
bool keep(void* raw, size_t k) {
    if (pool.room[k] == 0) return false;
    std::memcpy(raw, &pool.head[k], sizeof(void*));
    pool.head[k] = raw;
    --pool.room[k];
    return true;
}

void* start_moveable(void* raw, size_t k) {
    *static_cast<Header*>(raw) = {moveable_tag | k, 0};
    return static_cast<char*>(raw) + 8;
}

// The paths below the pool: malloc and free, the first block a thread keeps,
// the fixed blocks and every failure. The exported entries try the pool
// inline first, since forwarding pays for each of them once per line.
[[gnu::noinline]] void* allocate(size_t bytes, bool zero, bool moveable) {
    if (bytes > SIZE_MAX - header_size) {
        set_last_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const size_t k = pooling && moveable ? pool_class(header_size + bytes) : pool_classes;
    void* raw;
    if (k < pool_classes) {
        raw = take_kept(k);
        if (raw == nullptr) raw = std::malloc((k + 1) * pool_granule);
        if (raw != nullptr && zero) std::memset(raw, 0, header_size + bytes);
    } else {
        raw = zero ? std::calloc(1, header_size + bytes) : std::malloc(header_size + bytes);
    }
    if (raw == nullptr) {
        set_last_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (moveable) return start_moveable(raw, k);
    *static_cast<Header*>(raw) = {bytes, fixed_tag};
    return static_cast<char*>(raw) + header_size;
}

// Null when released; the value itself, with ERROR_INVALID_HANDLE, when it
// is no block of ours.
[[gnu::noinline]] void* release(void* value) {
    Kind kind = kind_of(value);
    if (kind == Kind::none) {
        if (value != nullptr) set_last_error(ERROR_INVALID_HANDLE);
        return value;
    }
    Header* header = header_of(value, kind);
    const auto k = static_cast<size_t>(header->first & class_mask);
    *header = {0, 0};  // a second release of the same value is refused
    if (pooling && kind == Kind::moveable && pool.state == PoolState::unused) {
        // A thread that only releases blocks made elsewhere keeps them too,
        // so its pool must be drained when it ends as well.
        (void)&pool_drain;
        pool.state = PoolState::open;
        std::fill_n(pool.room, pool_classes, pool_depth);
    }
    // k is the class only for a moveable block.
    if (!pooling || kind != Kind::moveable || !keep(header, k)) std::free(header);
    return nullptr;
}

[[gnu::noinline]] void* lock_other(HLOCAL block) {
    if (kind_of(block) == Kind::fixed) return block;
    set_last_error(ERROR_INVALID_HANDLE);
    return nullptr;
}

[[gnu::noinline]] BOOL unlock_other(HLOCAL block) {
    return fail(kind_of(block) == Kind::fixed ? ERROR_NOT_LOCKED : ERROR_INVALID_HANDLE);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    return allocate(bytes, (flags & GMEM_ZEROINIT) != 0, false);
}

HGLOBAL GlobalFree(HGLOBAL block) { return release(block); }

SIZE_T GlobalSize(HGLOBAL block) {
    if (kind_of(block) != Kind::fixed) {
        set_last_error(ERROR_INVALID_HANDLE);
        return 0;
    }
    return header_of(block, Kind::fixed)->first;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    const bool moveable = (flags & LMEM_MOVEABLE) != 0;
    const bool zero = (flags & LMEM_ZEROINIT) != 0;
    if (pooling && moveable && !zero && bytes <= pool_classes * pool_granule - header_size) {
        const size_t k = (header_size + bytes - 1) / pool_granule;
        if (void* raw = take_kept(k)) return start_moveable(raw, k);
    }
    return allocate(bytes, zero, moveable);
}

void* LocalLock(HLOCAL block) {
    if (!is_moveable(block)) return lock_other(block);
    ++locks_of(block);
    return static_cast<char*>(block) + 8;
}

BOOL LocalUnlock(HLOCAL block) {
    if (!is_moveable(block)) return unlock_other(block);
    uint64_t& locks = locks_of(block);
    const uint64_t seen = locks;
    if (seen != 0) locks = seen - 1;
    // TRUE while still locked; FALSE with ERROR_SUCCESS once unlocked.
    if (seen > 1) return TRUE;
    return fail(seen == 1 ? ERROR_SUCCESS : ERROR_NOT_LOCKED);
}

HLOCAL LocalFree(HLOCAL block) {
    if (pooling && is_moveable(block)) {
        auto* header = reinterpret_cast<Header*>(static_cast<char*>(block) - 8);
        // Keeping it overwrites its tag with the pool's link, so a second
        // release of the same value is refused.
        if (keep(header, static_cast<size_t>(header->first & class_mask))) return nullptr;
    }
    return release(block);
}

}  // namespace win32
