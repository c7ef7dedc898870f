// What the server loads before it forks, so that no launch pays for it:
// libcob with the libraries under it, utils.lbr and the IDE module.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace warm {

struct Preloaded {
    std::string path;
    void* handle;
    struct stat file;  // as it was loaded
    bool libcob;
};

// Loads each object that every launch of this executable loads, bound at
// once and kept out of the global scope: a launch whose search finds another
// file loads that one, and one that finds the same file gets this copy when
// it loads it. An object that cannot be loaded is left out.
std::vector<Preloaded> preload_launch_objects();

// In a launch: unloads each preloaded object whose file has been replaced
// since, so that the launch loads the file as it is now.
void drop_replaced(const std::vector<Preloaded>& objects);

}  // namespace warm
