// Whether a file found in the current directory may be loaded: a shared
// working directory (a 1777 project folder, /tmp) is where another user
// plants a library of a common name, so a file there is loaded only when
// nobody but the user (or root) can have put it there or changed it.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace rts {

// Who owns an inode and its permission bits, as stat gives them.
struct Ownership {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

// The user that loads: its uid, and its private group (a group of its own
// that nobody else belongs to) when it has one. Debian gives each user such a
// group and a umask of 002, so group-writable files of a private group are
// still only the user's.
struct Loader {
    uid_t uid;
    std::optional<gid_t> private_group;
};

// Empty when `file`, found in `directory`, may be loaded by `who`; otherwise
// why not, as a phrase for a message ("others can write it"). The file must
// be the user's or root's and writable by nobody else; the directory must be
// the user's or root's and writable by nobody else, unless it is sticky (no
// one can then remove or rename another's file) and the file is the user's.
std::string local_file_refusal(const Ownership& file, const Ownership& directory,
                               const Loader& who);

// The calling process's effective user, its private group looked up in the
// user and group databases.
Loader current_loader();

}  // namespace rts
