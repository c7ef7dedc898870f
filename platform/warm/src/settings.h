// The settings of an environment that a process takes once, when it starts:
// the dynamic loader's (LD_ variables) and those libcob reads when it
// starts (COB_ variables and the locale's: LANG, LANGUAGE, LC_).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace warm {

struct StartSettings {
    std::vector<std::string> loader;  // sorted NAME=value entries
    std::vector<std::string> cobol;

    // Of an environment block ("a=b\0c=d\0"), and of this process's environment.
    static StartSettings of_block(std::string_view block);
    static StartSettings of_process();
};

}  // namespace warm
