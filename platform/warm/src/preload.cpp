// Loading what every launch loads, before the server forks.
#include "preload.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace warm {
namespace {

// The soname GnuCOBOL 3's run-time is linked under; a module needs it by
// this name, so the launch's own load finds this copy.
constexpr const char* libcob_name = "libcob.so.4";

std::string executable_directory() {
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string p(path, static_cast<size_t>(n));
    return p.substr(0, p.rfind('/'));
}

void add(std::vector<Preloaded>& objects, const std::string& name, bool libcob = false) {
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        ::dlerror();
        return;
    }
    // The file the name resolved to, for drop_replaced.
    link_map* map = nullptr;
    Preloaded object{name, handle, {}, libcob};
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name[0] != '\0') {
        object.path = map->l_name;
    }
    if (::stat(object.path.c_str(), &object.file) != 0) {
        ::dlclose(handle);
        return;
    }
    objects.push_back(std::move(object));
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

std::vector<Preloaded> preload_launch_objects() {
    std::vector<Preloaded> objects;
    add(objects, libcob_name, true);
    std::string modules = executable_directory() + "/../lib/quendar/";
    add(objects, modules + "utils.lbr");
    add(objects, modules + "velkhall.so");
    return objects;
}

void drop_replaced(const std::vector<Preloaded>& objects) {
    for (const Preloaded& object : objects) {
        struct stat now {};
        if (::stat(object.path.c_str(), &now) != 0 || !same_file(now, object.file)) ::dlclose(object.handle);
    }
}

}  // namespace warm
