// The rule for files found in the current directory, and the loading user.
#include "local_file_check.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace rts {

namespace {

bool trusted_owner(uid_t owner, const Loader& who) { return owner == who.uid || owner == 0; }

// Whether someone besides the owner can write: other users always, the group
// unless it is the loader's private group.
bool writable_by_others(const Ownership& inode, const Loader& who) {
    if (inode.mode & S_IWOTH) return true;
    return (inode.mode & S_IWGRP) && inode.gid != who.private_group;
}

}  // namespace

std::string local_file_refusal(const Ownership& file, const Ownership& directory,
                               const Loader& who) {
    if (!trusted_owner(file.uid, who))
        return "it belongs to uid " + std::to_string(file.uid) + ", not to you or root";
    if (writable_by_others(file, who))
        return (file.mode & S_IWOTH) ? "others can write it"
                                     : "group " + std::to_string(file.gid) + " can write it";
    if (!trusted_owner(directory.uid, who))
        return "its directory belongs to uid " + std::to_string(directory.uid) +
               ", not to you or root";
    if (writable_by_others(directory, who)) {
        if (!(directory.mode & S_ISVTX)) return "others can write its directory";
        if (file.uid != who.uid)
            return "others can write its directory, and the file is not yours";
    }
    return {};
}

Loader current_loader() {
    Loader who{::geteuid(), std::nullopt};
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd user;
    passwd* found_user = nullptr;
    if (::getpwuid_r(who.uid, &user, buffer.data(), buffer.size(), &found_user) != 0 ||
        found_user == nullptr)
        return who;
    std::string name = user.pw_name;
    gid_t gid = user.pw_gid;
    group entry;
    group* found_group = nullptr;
    std::vector<char> group_buffer(65536);
    if (::getgrgid_r(gid, &entry, group_buffer.data(), group_buffer.size(), &found_group) != 0 ||
        found_group == nullptr)
        return who;
    // A private group bears the user's name and lists no one else.
    if (name != entry.gr_name) return who;
    for (char** member = entry.gr_mem; *member != nullptr; ++member)
        if (name != *member) return who;
    who.private_group = gid;
    return who;
}

}  // namespace rts
