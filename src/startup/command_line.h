// The process's words joined into one command line, as the run-time reads it.
#pragma once

#include <string>

namespace startup {

// The `count` words joined by single spaces.
inline std::string joined_words(int count, char* const* words) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ' ';
        text += words[i];
    }
    return text;
}

}  // namespace startup
