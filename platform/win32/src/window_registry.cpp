// The process-local registry of classes, window procedures and queue pipes.
#include "window_registry.h"

#include "desktop_liveness.h"
#include "desktop_table.h"

#include <pthread.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace win32::desktop {

// Starts at 1, so that a default OwnWindowProc, whose generation is 0, does not pass for current.
std::atomic<uint64_t> detail::windows_generation{1};

namespace {

// Atoms run from 0xC000 to 0xFFFF, which allows 16384 registrations in one process; an atom is not
// reused after its class is removed.
constexpr ATOM first_atom = 0xC000;

// The release order pairs with the acquire load in windows_generation().
void windows_changed() { detail::windows_generation.fetch_add(1, std::memory_order_release); }

// State shared by the threads of this process, reached through Access, which holds the mutex. The
// initial pid of 0 makes the first Access record the real one.
struct Registry {
    std::mutex mutex;
    pid_t pid = 0;  // the process the windows and pipes belong to
    ATOM next_atom = first_atom;
    std::vector<LocalClass> classes;
    std::vector<LocalWindow> windows;
    std::vector<std::string> queue_paths;
    bool exit_hook = false;
};

// Locked access to the registry. A forked child inherits a copy of its
// parent's registry but none of its windows or pipes: those are dropped
// on first use in the child (classes stay registered).
class Access {
public:
    // The lock is taken before the pid is compared, so one thread resets the inherited lists while
    // others wait.
    Access() : lock_(registry().mutex) {
        Registry& r = registry();
        auto pid = static_cast<pid_t>(own_process_id());
        if (r.pid != pid) {
            r.pid = pid;
            r.windows.clear();
            r.queue_paths.clear();
            windows_changed();
        }
    }
    Registry* operator->() { return &registry(); }

private:
    static Registry& registry() {
        static auto* r = [] {
            // A forked child holds none of its parent's windows, and what a
            // thread remembers of one must not outlive the fork.
            ::pthread_atfork(nullptr, nullptr, windows_changed);
            return new Registry;  // never destroyed: exit handlers use it
        }();
        return *r;
    }
    // Held until the Access object goes out of scope. The mutex is not recursive, so a function
    // that holds an Access must not call another that makes one.
    std::lock_guard<std::mutex> lock_;
};

bool is_atom(const char* name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

// The atom test comes first because an atom must not be read as a string. A null name counts as
// atom 0, which matches no class. The pointer returned is good just while the caller holds its
// Access and leaves the class list unchanged.
LocalClass* class_named(Registry* r, const char* name_or_atom) {
    for (LocalClass& c : r->classes) {
        if (is_atom(name_or_atom) ? c.atom == reinterpret_cast<uintptr_t>(name_or_atom)
                                  : ::strcasecmp(c.name.c_str(), name_or_atom) == 0) {
            return &c;
        }
    }
    return nullptr;
}

// Desktops are compared by the address of their directory string, not by its text. A null dir
// finds nothing, so callers can pass on a failed current_dir() unchecked.
LocalWindow* window_of(Registry* r, const std::string* dir, HWND handle) {
    for (LocalWindow& w : r->windows) {
        if (w.handle == handle && w.dir == dir && dir != nullptr) {
            return &w;
        }
    }
    return nullptr;
}

// take_windows has released the registry lock before the desktops are updated. CreateWindowExA
// takes the registry lock while the desktop is locked, so holding them in the opposite order here
// could deadlock.
void remove_own_windows_and_queues() {
    remove_from_desktops(take_windows(0));
    std::vector<std::string> paths;
    {
        Access r;
        // Swapping the list out keeps the lock short and leaves the registry empty, so the files
        // are unlinked without it.
        paths.swap(r->queue_paths);
    }
    for (const std::string& path : paths) {
        ::unlink(path.c_str());
    }
}

}  // namespace

ATOM add_class(const char* name, WNDPROC proc) {
    Access r;
    if (class_named(r.operator->(), name) != nullptr) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // The 16-bit counter wraps to 0 after 0xFFFF has been handed out. From then on registration
    // fails, since 0 means failure to callers.
    if (r->next_atom == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    ATOM atom = r->next_atom++;
    r->classes.push_back({atom, name, proc});
    return atom;
}

bool remove_class(const char* name) {
    Access r;
    LocalClass* c = class_named(r.operator->(), name);
    if (c == nullptr) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return false;
    }
    // A class with windows in this process cannot be removed. The windows hold the class name and
    // not the atom, so names are compared, again without regard to case.
    for (const LocalWindow& w : r->windows) {
        if (::strcasecmp(w.class_name.c_str(), c->name.c_str()) == 0) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return false;
        }
    }
    // The pointer is turned back into an index, because erase needs an iterator.
    r->classes.erase(r->classes.begin() + (c - r->classes.data()));
    return true;
}

std::optional<LocalClass> find_class(const char* name_or_atom) {
    Access r;
    LocalClass* c = class_named(r.operator->(), name_or_atom);
    return c != nullptr ? std::optional<LocalClass>(*c) : std::nullopt;
}

void add_window(const LocalWindow& window) {
    Access r;
    r->windows.push_back(window);
    windows_changed();
}

void remove_window(const std::string* dir, HWND handle) {
    Access r;
    // The generation moves just when an entry was removed, so a call for an unknown window does
    // not make other threads look up their procedures again.
    if (std::erase_if(r->windows,
                      [=](const LocalWindow& w) { return w.handle == handle && w.dir == dir; }) > 0) {
        windows_changed();
    }
}

OwnWindowProc own_window_proc(HWND handle) {
    Access r;
    OwnWindowProc found;
    // Read under the same lock that adding and removing windows hold, so the number belongs to the
    // list scanned below and relaxed order is enough.
    found.generation = detail::windows_generation.load(std::memory_order_relaxed);
    for (const LocalWindow& w : r->windows) {
        if (w.handle == handle) {
            // The first match sets the procedure and a second one clears it: with handle 7 on two
            // desktops, windows is 2 and proc is null, as the handle alone cannot tell them apart.
            found.proc = ++found.windows == 1 ? w.proc : nullptr;
        }
    }
    return found;
}

std::optional<LocalWindow> find_window(const std::string* dir, HWND handle) {
    Access r;
    LocalWindow* w = window_of(r.operator->(), dir, handle);
    return w != nullptr ? std::optional<LocalWindow>(*w) : std::nullopt;
}

bool owned_by_thread(const std::string* dir, HWND handle, uint32_t tid) {
    Access r;
    LocalWindow* w = window_of(r.operator->(), dir, handle);
    return w != nullptr && w->tid == tid;
}

// The test and the mark happen under one lock, so of two calls for the same window just one gets
// true and goes on to send WM_DESTROY.
bool begin_destroy(const std::string* dir, HWND handle) {
    Access r;
    LocalWindow* w = window_of(r.operator->(), dir, handle);
    if (w == nullptr || w->destroying) {
        return false;
    }
    w->destroying = true;
    return true;
}

std::vector<LocalWindow> take_windows(uint32_t tid) {
    Access r;
    std::vector<LocalWindow> taken;
    // The predicate copies an entry before it is erased, so the caller still has the handle and
    // desktop it needs to remove the records.
    std::erase_if(r->windows, [&](const LocalWindow& w) {
        if (tid != 0 && w.tid != tid) {
            return false;
        }
        taken.push_back(w);
        return true;
    });
    if (!taken.empty()) windows_changed();
    return taken;
}

void remove_from_desktops(const std::vector<LocalWindow>& windows) {
    // Collects the distinct desktops first, so that each table is updated once however many
    // windows were on it.
    std::vector<const std::string*> dirs;
    for (const LocalWindow& w : windows) {
        if (std::find(dirs.begin(), dirs.end(), w.dir) == dirs.end()) {
            dirs.push_back(w.dir);
        }
    }
    auto listed = [&](HWND handle) {
        return std::any_of(windows.begin(), windows.end(),
                           [handle](const LocalWindow& l) { return l.handle == handle; });
    };
    for (const std::string* dir : dirs) {
        update_table(*dir, [&](Table& t) {
            return std::erase_if(t.windows, [&](const WindowRecord& w) {
                       return listed(w.handle);
                   }) > 0;
        });
    }
}

void add_queue_path(const std::string& path) {
    Access r;
    r->queue_paths.push_back(path);
}

void remove_queue_path(const std::string& path) {
    Access r;
    std::erase(r->queue_paths, path);
}

// May be called for each new window: the flag, tested and set under the lock, keeps the hook from
// being registered twice.
void clean_up_at_exit() {
    Access r;
    if (!r->exit_hook) {
        r->exit_hook = true;
        // A forked child inherits the hook; Access then finds that the
        // registry holds nothing of the child's, so it removes nothing of
        // the parent's.
        std::atexit(remove_own_windows_and_queues);
    }
}

}  // namespace win32::desktop
