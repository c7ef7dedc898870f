// Which files found in the current directory may be loaded, by owner and
// permission bits of the file and of its directory.
#include "local_file_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rts::Loader;
using rts::Ownership;

// The ids are plain numbers handed to the rule as values. They must differ from 0, which is root,
// and the expected messages spell out 1001, 1000 and 100, so changing a constant means changing
// those texts too.
constexpr uid_t me = 1000;
constexpr uid_t other = 1001;
constexpr gid_t my_group = 1000;
constexpr gid_t shared_group = 100;

TEST(LocalFileRule, OwnersAndWritersOfFileAndDirectory) {
    struct Case {
        const char* what;
        Ownership file;
        Ownership directory;
        bool private_group;
        // Empty when the file may be loaded; otherwise the whole message, compared word for word,
        // including the uid or gid in it.
        std::string refusal;
    } cases[] = {
        {"mine in my directory", {me, my_group, 0644}, {me, my_group, 0755}, true, ""},
        {"root's in root's directory", {0, 0, 0755}, {0, 0, 0755}, true, ""},
        {"another user's file", {other, shared_group, 0644}, {me, my_group, 0755}, true,
         "it belongs to uid 1001, not to you or root"},
        {"writable by others", {me, my_group, 0646}, {me, my_group, 0755}, true,
         "others can write it"},
        {"writable by a shared group", {me, shared_group, 0664}, {me, my_group, 0755}, true,
         "group 100 can write it"},
        {"writable by my private group", {me, my_group, 0664}, {me, my_group, 0775}, true, ""},
        {"group-writable without a private group", {me, my_group, 0664}, {me, my_group, 0755},
         false, "group 1000 can write it"},
        {"directory of another user", {me, my_group, 0644}, {other, shared_group, 0755}, true,
         "its directory belongs to uid 1001, not to you or root"},
        {"open directory", {me, my_group, 0644}, {me, my_group, 0777}, true,
         "others can write its directory"},
        {"directory of a shared group", {me, my_group, 0644}, {me, shared_group, 0775}, true,
         "others can write its directory"},
        {"mine in sticky /tmp", {me, my_group, 0644}, {0, 0, 01777}, true, ""},
        {"root's in sticky /tmp", {0, 0, 0644}, {0, 0, 01777}, true,
         "others can write its directory, and the file is not yours"},
        {"mine in a sticky directory of another user", {me, my_group, 0644},
         {other, shared_group, 01777}, true,
         "its directory belongs to uid 1001, not to you or root"},
    };
    for (const Case& c : cases) {
        // Without a private group the loader carries nullopt, and its own group then counts like a
        // shared one: a file of group 1000 with mode 0664 is accepted in the row with a private
        // group and refused as "group 1000 can write it" in the row without.
        Loader who{me, c.private_group ? std::optional<gid_t>(my_group) : std::nullopt};
        // The row's description is printed on a mismatch, and the loop goes on to the remaining
        // rows.
        EXPECT_EQ(rts::local_file_refusal(c.file, c.directory, who), c.refusal) << c.what;
    }
}

}  // namespace
