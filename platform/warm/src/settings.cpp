// Picking the start-up settings out of an environment.
#include "settings.h"

#include <algorithm>

// Both factories pass every entry through one filter and sort what it keeps, so environments with
// the same settings in a different order give equal lists.
extern char** environ;

namespace warm {
namespace {

void take(StartSettings& settings, std::string_view entry) {
    // Without an '=', find gives npos and the whole entry counts as the name.
    std::string_view name = entry.substr(0, entry.find('='));
    if (name.starts_with("LD_")) {
        settings.loader.emplace_back(entry);
    } else if (name.starts_with("COB_") || name.starts_with("LC_") || name == "LANG" || name == "LANGUAGE") {
        settings.cobol.emplace_back(entry);
    }
}

StartSettings sorted(StartSettings settings) {
    std::sort(settings.loader.begin(), settings.loader.end());
    std::sort(settings.cobol.begin(), settings.cobol.end());
    return settings;
}

}  // namespace

StartSettings StartSettings::of_block(std::string_view block) {
    StartSettings settings;
    for (size_t at = 0; at < block.size();) {
        // The last entry may lack its NUL: in "a=b\0c=d" it runs from 4 to 7, and at = 8 ends the
        // loop.
        size_t end = std::min(block.find('\0', at), block.size());
        take(settings, block.substr(at, end - at));
        at = end + 1;
    }
    return sorted(std::move(settings));
}

StartSettings StartSettings::of_process() {
    StartSettings settings;
    // environ itself can be null, as after clearenv.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) take(settings, *entry);
    return sorted(std::move(settings));
}

}  // namespace warm
