// The handle table: inherit bits per descriptor, the inherit lock, object
// records, and the set-up at start-up (descriptors inherited from the parent,
// SIGPIPE).
#include "handle_table.h"

#include "last_error.h"
#include "open_descriptors.h"
#include "process_record.h"
#include "thread_record.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <span>
#include <unordered_map>
#include <variant>

namespace win32::detail {

namespace {

// Descriptors at or above this number cannot be inheritable; a process of
// this system holds a few dozen.
constexpr int table_size = 1 << 16;

// One inherit bit per descriptor, in zero-initialised static storage: only
// the pages of the descriptors in use are ever touched. Zeroing all 64 KiB
// at start-up cost every process 16 page faults.
constinit std::atomic<bool> inherit_bits[table_size]{};

struct Table {
    std::atomic<int> high_water{3};
    // Shared by a spawn for the life of its snapshot; exclusive while an
    // inherit bit is set or an inheritable descriptor is closed.
    std::shared_mutex inherit_lock;

    using Record = std::variant<std::shared_ptr<ProcessRecord>, std::shared_ptr<ThreadRecord>>;
    std::mutex records_lock;
    std::unordered_map<int, Record> records;
};

Table& table() {
    static Table* instance = new Table;  // never destroyed: used until exit
    return *instance;
}

void raise_high_water(int fd) {
    auto& t = table();
    int seen = t.high_water.load(std::memory_order_relaxed);
    while (fd >= seen && !t.high_water.compare_exchange_weak(seen, fd + 1)) {
    }
}

// Windows has no SIGPIPE: a write to a pipe without a reader is an error
// result. Descriptors open at start-up came from the parent and stay
// inheritable; they become close-on-exec so that only this table hands them
// on. `open` are the descriptors open now, else they are looked for (and
// when they cannot be, the standard three are taken as the ones).
void adopt_open_descriptors(std::optional<std::span<const int>> open = std::nullopt) {
    std::signal(SIGPIPE, SIG_IGN);
    static constexpr int standard[] = {0, 1, 2};
    std::optional<std::vector<int>> found;
    if (!open) {
        found = open_descriptors(0, table_size);
        open = found ? std::span<const int>(*found) : std::span<const int>(standard);
    }
    for (int fd : *open) {
        if (fd < 0 || fd >= table_size) continue;
        inherit_bits[fd] = true;
        raise_high_water(fd);
        if (fd >= 3) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

__attribute__((constructor)) void set_up_at_start() { adopt_open_descriptors(); }

}  // namespace

void restart_table(std::optional<std::span<const int>> open) {
    auto& t = table();
    int end = t.high_water.exchange(3);
    for (int fd = 0; fd < end; ++fd) inherit_bits[fd].store(false, std::memory_order_relaxed);
    // Dropped outside the records lock, as in close_handle.
    std::unordered_map<int, Table::Record> dropped;
    {
        std::lock_guard lock(t.records_lock);
        dropped.swap(t.records);
    }
    dropped.clear();
    adopt_open_descriptors(open);
}

int poll_handle(HANDLE handle, DWORD milliseconds) {
    int fd = descriptor_of(handle);
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    pollfd entry{fd, POLLIN, 0};
    auto found = [&entry] {
        if (entry.revents & POLLNVAL) {
            SetLastError(ERROR_INVALID_HANDLE);
            return -1;
        }
        return 1;
    };
    // Mostly the handle is ready at once: a look that does not wait comes
    // first, and the clock (its first read in a process faults in two
    // pages) is read only when there is a wait.
    int n;
    while ((n = poll(&entry, 1, 0)) < 0 && errno == EINTR) {
    }
    if (n > 0) return found();
    if (n < 0) {
        fail_errno();
        return -1;
    }
    if (milliseconds == 0) return 0;
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int timeout = -1;
        if (milliseconds != INFINITE) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
            timeout = left.count() > 0 ? static_cast<int>(std::min<long long>(left.count(), 0x7FFFFFFF)) : 0;
        }
        n = poll(&entry, 1, timeout);
        if (n > 0) return found();
        if (n == 0) return 0;
        if (errno != EINTR) {
            fail_errno();
            return -1;
        }
    }
}

int place_above_standard(int fd) {
    if (fd < 0 || fd >= 3) return fd;
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int saved = errno;
    close(fd);
    errno = saved;
    return high;
}

BOOL track_handle(int fd, bool inheritable) {
    if (!inheritable) return TRUE;
    if (fd >= table_size) return fail(ERROR_TOO_MANY_OPEN_FILES);
    auto& t = table();
    std::unique_lock lock(t.inherit_lock);
    inherit_bits[fd].store(true, std::memory_order_relaxed);
    raise_high_water(fd);
    return TRUE;
}

bool is_inheritable(int fd) {
    return fd >= 0 && fd < table_size && inherit_bits[fd].load(std::memory_order_relaxed);
}

BOOL close_handle(HANDLE handle) {
    int fd = descriptor_of(handle);
    // 0 names no created object: it is what a zeroed PROCESS_INFORMATION
    // holds after a failed start, and closing it would close standard input.
    if (fd <= 0) return fail(ERROR_INVALID_HANDLE);
    auto& t = table();
    // The record is dropped outside the records lock: dropping the last
    // handle of a process may reap it.
    Table::Record dropped;
    int result;
    {
        std::unique_lock<std::shared_mutex> inherit;
        if (is_inheritable(fd)) inherit = std::unique_lock(t.inherit_lock);
        std::lock_guard records(t.records_lock);
        if (auto found = t.records.find(fd); found != t.records.end()) {
            dropped = std::move(found->second);
            t.records.erase(found);
        }
        if (fd < table_size) inherit_bits[fd].store(false, std::memory_order_relaxed);
        // Linux releases the descriptor even when close reports EINTR.
        result = close(fd);
        if (result == -1 && errno == EINTR) result = 0;
    }
    if (result == -1) return fail(ERROR_INVALID_HANDLE);
    return TRUE;
}

InheritSnapshot snapshot_inheritable() {
    auto& t = table();
    InheritSnapshot snapshot{std::shared_lock(t.inherit_lock), {}};
    int end = t.high_water.load();
    for (int fd = 3; fd < end; ++fd) {
        if (inherit_bits[fd].load(std::memory_order_relaxed)) snapshot.fds.push_back(fd);
    }
    return snapshot;
}

void attach_process(int fd, std::shared_ptr<ProcessRecord> record) {
    auto& t = table();
    std::lock_guard lock(t.records_lock);
    t.records[fd] = std::move(record);
}

void attach_thread(int fd, std::shared_ptr<ThreadRecord> record) {
    auto& t = table();
    std::lock_guard lock(t.records_lock);
    t.records[fd] = std::move(record);
}

template <class R>
static std::shared_ptr<R> find_record(HANDLE handle) {
    int fd = descriptor_of(handle);
    auto& t = table();
    std::lock_guard lock(t.records_lock);
    auto found = t.records.find(fd);
    if (found == t.records.end()) return nullptr;
    auto* record = std::get_if<std::shared_ptr<R>>(&found->second);
    return record != nullptr ? *record : nullptr;
}

std::shared_ptr<ProcessRecord> find_process(HANDLE handle) { return find_record<ProcessRecord>(handle); }

std::shared_ptr<ThreadRecord> find_thread(HANDLE handle) { return find_record<ThreadRecord>(handle); }

void share_record(int from, int to) {
    auto& t = table();
    std::lock_guard lock(t.records_lock);
    if (auto found = t.records.find(from); found != t.records.end()) t.records[to] = found->second;
}

}  // namespace win32::detail
