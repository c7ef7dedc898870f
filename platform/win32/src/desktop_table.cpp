// The window table file: parsing, atomic replacement, the lock, cleaning out
// records of ended processes.
#include "desktop_table.h"

#include "desktop_dir.h"
#include "desktop_fd.h"
#include "desktop_lock.h"
#include "desktop_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace win32::desktop {
namespace {

using namespace layout;

constexpr const char* table_new_name = "/windows.new";

// Reads the table file open on `fd` whole; `st` is what fstat said of it.
// False for anything but a regular file that can be read.
bool read_whole(int fd, struct stat& st, std::vector<unsigned char>& out) {
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return true;
}

bool text_ok(std::string_view text) {
    return text.find('\0') == std::string_view::npos;
}

// False for anything that is not a whole, sound record.
bool decode_record(const unsigned char* r, WindowRecord& out) {
    if (get<uint32_t>(r, r_magic) != record_magic ||
        get<uint32_t>(r, r_checksum) != record_checksum(r)) {
        return false;
    }
    auto class_length = get<uint16_t>(r, r_class_length);
    auto title_length = get<uint16_t>(r, r_title_length);
    out.handle = get<uint32_t>(r, r_handle);
    out.pid = get<uint32_t>(r, r_pid);
    out.tid = get<uint32_t>(r, r_tid);
    out.start_time = get<uint64_t>(r, r_start_time);
    if (out.handle == 0 || out.pid == 0 || class_length > max_text || title_length > max_text) {
        return false;
    }
    std::string_view class_name = get_text(r, r_class, class_length);
    std::string_view title = get_text(r, r_title, title_length);
    if (!text_ok(class_name) || !text_ok(title)) {
        return false;
    }
    out.class_name.assign(class_name);
    out.title.assign(title);
    return true;
}

void encode_record(const WindowRecord& w, unsigned char* r) {
    std::memset(r, 0, record_size);
    size_t class_length = std::min(w.class_name.size(), max_text);
    size_t title_length = std::min(w.title.size(), max_text);
    put<uint32_t>(r, r_magic, record_magic);
    put<uint32_t>(r, r_handle, w.handle);
    put<uint32_t>(r, r_pid, w.pid);
    put<uint32_t>(r, r_tid, w.tid);
    put<uint64_t>(r, r_start_time, w.start_time);
    put<uint16_t>(r, r_class_length, static_cast<uint16_t>(class_length));
    put<uint16_t>(r, r_title_length, static_cast<uint16_t>(title_length));
    std::memcpy(r + r_class, w.class_name.data(), class_length);
    std::memcpy(r + r_title, w.title.data(), title_length);
    put<uint32_t>(r, r_checksum, record_checksum(r));
}

// A table on a desktop held in memory is this boot's without a read of the
// boot id (a look into /proc that the first message a process posts would
// wait for).
Boot boot_of(const std::string& dir) { return held_in_memory(dir) ? Boot::this_one : Boot::to_check; }

}  // namespace

Table decode_table(const std::vector<unsigned char>& bytes, Boot boot) {
    Table table;
    const unsigned char* h = bytes.data();
    if (bytes.size() < header_size || get<uint32_t>(h, h_magic) != table_magic ||
        get<uint32_t>(h, h_version) != table_version) {
        return table;
    }
    char written_boot[boot_id_width + 1] = {};
    std::memcpy(written_boot, h + h_boot_id, boot_id_width);
    if (boot == Boot::to_check && std::strcmp(written_boot, boot_id()) != 0) {
        return table;  // left by an earlier boot: every owner is gone
    }
    table.next_handle = get<uint32_t>(h, h_next_handle);
    size_t whole = (bytes.size() - header_size) / record_size;
    size_t count = std::min<size_t>(get<uint32_t>(h, h_count), whole);
    table.windows.reserve(count);
    WindowRecord w;
    for (size_t i = 0; i < count; ++i) {
        if (decode_record(h + header_size + i * record_size, w) && !table.find(w.handle)) {
            table.windows.push_back(w);
        }
    }
    return table;
}

std::vector<unsigned char> encode_table(const Table& table) {
    std::vector<unsigned char> bytes(header_size + table.windows.size() * record_size);
    unsigned char* h = bytes.data();
    put<uint32_t>(h, h_magic, table_magic);
    put<uint32_t>(h, h_version, table_version);
    put<uint32_t>(h, h_next_handle, table.next_handle);
    put<uint32_t>(h, h_count, static_cast<uint32_t>(table.windows.size()));
    std::strncpy(reinterpret_cast<char*>(h + h_boot_id), boot_id(), boot_id_width - 1);
    for (size_t i = 0; i < table.windows.size(); ++i) {
        encode_record(table.windows[i], h + header_size + i * record_size);
    }
    return bytes;
}

namespace {

// What tells one table file from another without reading it.
struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};

    static FileKey of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }
    bool operator==(const FileKey& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

// A modification time after the current table's (the clock's time unless
// that is not later), so that no two tables a reader may have seen share
// one: file times come from a coarse clock, and a new file can get the inode
// of one deleted a moment before.
timespec later_stamp(const std::string& table_path) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    if (::lstat(table_path.c_str(), &st) == 0) {
        timespec floor = st.st_mtim;
        if (++floor.tv_nsec == 1000000000) {
            floor.tv_nsec = 0;
            ++floor.tv_sec;
        }
        if (now.tv_sec < floor.tv_sec || (now.tv_sec == floor.tv_sec && now.tv_nsec < floor.tv_nsec)) {
            now = floor;
        }
    }
    return now;
}

// The new table goes to a file of its own and is renamed over the old one,
// so a reader sees the whole old table or the whole new one, and a writer
// killed half-way leaves only a stray windows.new behind.
bool write_table(const std::string& dir, const Table& table) {
    std::string new_path = dir + table_new_name;
    std::string path = dir + table_name;
    UniqueFd fd(::open(new_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                       0600));
    if (!fd) {
        return false;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, later_stamp(path)};
    std::vector<unsigned char> bytes = encode_table(table);
    if (!write_all(fd.get(), bytes.data(), bytes.size()) || ::futimens(fd.get(), times) != 0) {
        int saved = errno;
        ::unlink(new_path.c_str());
        errno = saved;
        return false;
    }
    fd.reset();
    return ::rename(new_path.c_str(), path.c_str()) == 0;
}

// Exclusive use of the table while held. Each holder opens the lock file
// afresh: flock belongs to the open file, so threads of one process exclude
// each other too.
}  // namespace

WindowRecord* Table::find(uint32_t handle) {
    return const_cast<WindowRecord*>(std::as_const(*this).find(handle));
}

const WindowRecord* Table::find(uint32_t handle) const {
    for (const WindowRecord& w : windows) {
        if (w.handle == handle) {
            return &w;
        }
    }
    return nullptr;
}

uint32_t Table::allocate_handle() {
    for (;;) {
        uint32_t h = next_handle++;
        if (next_handle == 0) {
            next_handle = 1;
        }
        if (h != 0 && find(h) == nullptr) {
            return h;
        }
    }
}

Table read_table(const std::string& dir) {
    UniqueFd fd(::open((dir + table_name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    std::vector<unsigned char> bytes;
    struct stat st {};
    if (!fd || !read_whole(fd.get(), st, bytes)) {
        return {};
    }
    return decode_table(bytes, boot_of(dir));
}

std::shared_ptr<const Table> current_table(const std::string& dir) {
    struct Cache {
        std::string dir;
        FileKey key;
        std::shared_ptr<const Table> table;
    };
    thread_local Cache cache;
    static const auto* empty = new std::shared_ptr<const Table>(std::make_shared<const Table>());
    std::string path = dir + table_name;
    struct stat st {};
    // Only a table read before needs the look: the read below is keyed by
    // the file it reads.
    const bool cached = cache.table && cache.dir == dir;
    if (cached && ::lstat(path.c_str(), &st) != 0) {
        return *empty;
    }
    if (cached && cache.key == FileKey::of(st)) {
        return cache.table;
    }
    // Keyed by the file actually read, which may be newer than the one
    // just looked at.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd && errno == ENOENT) {
        return *empty;
    }
    std::vector<unsigned char> bytes;
    if (!fd || !read_whole(fd.get(), st, bytes)) {
        cache = {};
        return std::make_shared<const Table>();
    }
    cache = {dir, FileKey::of(st), std::make_shared<const Table>(decode_table(bytes, boot_of(dir)))};
    return cache.table;
}

bool update_table(const std::string& dir, const std::function<bool(Table&)>& change) {
    TableLock lock(dir);
    if (!lock.held()) {
        return false;  // errno says why
    }
    Table table = read_table(dir);
    LivenessCache live;
    auto ended = std::stable_partition(table.windows.begin(), table.windows.end(),
                                       [&](const WindowRecord& w) {
                                           return live.is_running(w.owner());
                                       });
    bool dropped = ended != table.windows.end();
    for (auto it = ended; it != table.windows.end(); ++it) {
        ::unlink(queue_path(dir, it->owner(), it->tid).c_str());
    }
    table.windows.erase(ended, table.windows.end());
    bool changed = change(table);
    if (!changed && !dropped) {
        return true;
    }
    return write_table(dir, table);
}

bool LivenessCache::is_running(const ProcessIdentity& who) {
    for (const Entry& e : entries_) {
        if (e.who.pid == who.pid && e.who.start_time == who.start_time) {
            return e.running;
        }
    }
    bool running = desktop::is_running(who);
    entries_.push_back({who, running});
    return running;
}

std::string queue_path(const std::string& dir, const ProcessIdentity& owner, uint32_t tid) {
    char name[80];
    std::snprintf(name, sizeof name, "/q-%u-%llu-%u", owner.pid,
                  static_cast<unsigned long long>(owner.start_time), tid);
    return dir + name;
}

}  // namespace win32::desktop
