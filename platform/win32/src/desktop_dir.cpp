// Finding, creating and checking the per-user desktop directory.
#include "desktop_dir.h"

#include <win32/user.h>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace win32::desktop {
namespace {

struct CheckedDir {
    std::string path;
    // On a file system held in memory, which no boot outlives.
    bool in_memory;
};

struct DirCache {
    std::mutex mutex;
    // Directories already checked; never erased, so pointers to them stay
    // valid when the environment later names another desktop.
    std::deque<CheckedDir> checked;
    char error[512] = "";
};

bool on_memory_file_system(const std::string& path) {
    struct statfs fs {};
    return ::statfs(path.c_str(), &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
}

DirCache& cache() {
    static auto* c = new DirCache;
    return *c;
}

// Without a session's runtime directory the desktop goes to the system's
// shared memory directory when there is one that this user may write, as a
// runtime directory would hold it: on a disk, replacing the window table by
// rename costs a flush of the new file (0.2 to 0.6 ms on ext4) every time a
// window is made or destroyed. Else to /tmp.
std::string fallback_parent() {
    static const bool in_memory = [] {
        struct stat st {};
        return ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) &&
               ::access("/dev/shm", W_OK | X_OK) == 0;
    }();
    return in_memory ? "/dev/shm" : "/tmp";
}

// The directory the environment names, and what a user whose desktop there
// is refused can set to use another one. The shared directories are where
// another user can take the path first.
struct Candidate {
    std::string path;
    const char* other_choice;
};

Candidate candidate() {
    const char* named = std::getenv("QUENDAR_DESKTOP");
    if (named != nullptr && named[0] != '\0') {
        return {named, "name another directory in QUENDAR_DESKTOP"};
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0') {
        return {std::string(runtime) + "/quendar-desktop",
                "set QUENDAR_DESKTOP to choose another desktop"};
    }
    return {fallback_parent() + "/quendar-desktop-" + std::to_string(getuid()),
            "set XDG_RUNTIME_DIR or QUENDAR_DESKTOP to choose another desktop"};
}

// Empty when the directory is fit to hold windows; else what is wrong. The
// checks use lstat so that a symbolic link planted in a shared directory is
// refused rather than followed, as X11 and ssh-agent sockets do.
std::string check_dir(const std::string& path) {
    // The directory is mostly there already: looked at first, it takes no
    // mkdir, which costs more than the look even when it only finds it.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            return std::string("cannot create the directory: ") + std::strerror(errno);
        }
        if (::lstat(path.c_str(), &st) != 0) {
            return std::string("cannot examine it: ") + std::strerror(errno);
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        return "it is not a directory";
    }
    if (st.st_uid != geteuid()) {
        return "it is owned by uid " + std::to_string(st.st_uid) + ", not by this user (uid " +
               std::to_string(geteuid()) + ")";
    }
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("it is open to group or others (mode ") + mode +
               "); it must be 0700";
    }
    return {};
}

}  // namespace

const std::string* current_dir() {
    auto [path, other_choice] = candidate();
    DirCache& c = cache();
    std::lock_guard lock(c.mutex);
    for (const CheckedDir& known : c.checked) {
        if (known.path == path) {
            return &known.path;
        }
    }
    std::string wrong = check_dir(path);
    if (!wrong.empty()) {
        std::snprintf(c.error, sizeof c.error, "desktop %s refused: %s; %s", path.c_str(),
                      wrong.c_str(), other_choice);
        return nullptr;
    }
    const bool in_memory = on_memory_file_system(path);
    c.checked.push_back({std::move(path), in_memory});
    return &c.checked.back().path;
}

bool held_in_memory(const std::string& dir) {
    DirCache& c = cache();
    std::lock_guard lock(c.mutex);
    for (const CheckedDir& known : c.checked) {
        if (known.path == dir) return known.in_memory;
    }
    return false;
}

void record_desktop_error(const std::string& text) {
    DirCache& c = cache();
    std::lock_guard lock(c.mutex);
    std::snprintf(c.error, sizeof c.error, "%s", text.c_str());
}

}  // namespace win32::desktop

namespace win32 {

const char* desktop_path() {
    const std::string* dir = desktop::current_dir();
    return dir != nullptr ? dir->c_str() : nullptr;
}

const char* desktop_error() {
    // The latest refusal, copied for the calling thread so that another
    // thread's refusal cannot change it while it is read.
    thread_local char copy[sizeof desktop::DirCache::error];
    desktop::DirCache& c = desktop::cache();
    std::lock_guard lock(c.mutex);
    std::memcpy(copy, c.error, sizeof copy);
    return copy;
}

}  // namespace win32
