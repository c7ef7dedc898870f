// The desktop's table of top-level windows: reading it, changing it under
// the desktop's lock, and telling which records belong to live processes.
#pragma once

#include "desktop_liveness.h"


#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace win32::desktop {

struct WindowRecord {
    uint32_t handle = 0;
    uint32_t pid = 0;
    uint32_t tid = 0;
    uint64_t start_time = 0;
    std::string class_name;
    std::string title;

    ProcessIdentity owner() const { return {pid, start_time}; }
};

struct Table {
    uint32_t next_handle = 1;
    std::vector<WindowRecord> windows;  // topmost first

    // The record of `handle`, or null.
    WindowRecord* find(uint32_t handle);
    const WindowRecord* find(uint32_t handle) const;
    // A handle no record uses, never 0; advances next_handle.
    uint32_t allocate_handle();
};

// Whether a table file's boot id is to be checked against this boot's, or
// the file is known to be from this boot.
enum class Boot { to_check, this_one };

// The table that the bytes of a table file describe, by the rules of
// read_table below; and the bytes of a file that holds `table`.
Table decode_table(const std::vector<unsigned char>& bytes, Boot boot = Boot::to_check);
std::vector<unsigned char> encode_table(const Table& table);

// The table as it is now. The file is only ever replaced whole (by rename),
// so no lock is needed to read it. A missing file, a file of another format
// or boot, a record cut short or garbled: each reads as no window (or as the
// records before it); nothing bogus is returned.
Table read_table(const std::string& dir);

// The same, shared and kept per thread: decoded again only when the file
// has been replaced since this thread last read it, so a lookup costs one
// stat. Writers stamp each new file with a modification time later than
// its predecessor's, so a replaced file is never taken for the old one,
// even when it reuses the old one's inode.
std::shared_ptr<const Table> current_table(const std::string& dir);

// Runs `change` on the table under the desktop's lock, after the records of
// ended processes have been dropped, and writes the table back when `change`
// returns true or records were dropped. False (errno set) when the lock or
// the file could not be had.
bool update_table(const std::string& dir, const std::function<bool(Table&)>& change);

// Remembers which owners are running during one pass over a table, so each
// process is looked up once however many windows it has.
class LivenessCache {
public:
    bool is_running(const ProcessIdentity& who);

private:
    struct Entry {
        ProcessIdentity who;
        bool running;
    };
    std::vector<Entry> entries_;
};

// The table's file in the desktop directory, replaced whole by each change.
inline constexpr const char* table_name = "/windows";

// The path of the pipe that receives the messages of thread `tid`
// of process `owner`. Naming the owner's start time keeps a later process
// that reuses the pid from being reached through an old record.
std::string queue_path(const std::string& dir, const ProcessIdentity& owner, uint32_t tid);

}  // namespace win32::desktop
