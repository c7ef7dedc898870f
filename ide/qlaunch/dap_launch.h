// A `launch` request's arguments as a launch of the launcher.
#pragma once

#include "dap_channel.h"

#include <quendar_ide/launch.h>
#include <quendar_ide/result.h>

#include <optional>
#include <string>

namespace qlaunch::dap {

struct LaunchArguments {
    quendar_ide::LaunchSpec spec;            // without input, stop pipe and callbacks
    std::optional<std::string> input_file;   // "stdin": the program's standard input
};

// The launch that `arguments` asks for, with `launcher` as the launcher
// unless they name one; fails with a message naming the argument that is
// wrong, or the program file that a path names and that is not there.
//   program (string, required), args (strings), cwd (string),
//   env (object: string sets a variable, null removes it), libraries
//   (strings), hook (string), link (boolean, default true), noDebug
//   (boolean; there is no debugging either way), stdin (a file name),
//   launcher (a path).
quendar_ide::Result<LaunchArguments> launch_arguments(const Json& arguments,
                                                      const std::string& launcher);

}  // namespace qlaunch::dap
