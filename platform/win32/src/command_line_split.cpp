// The Microsoft C run-time rules for turning one command line into argv.
#include "command_line.h"

namespace win32::detail {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> split_command_line(std::string_view line) {
    std::vector<std::string> argv;
    size_t i = 0;
    const size_t n = line.size();

    // The program name: no backslash rule, since paths are full of them.
    // Blanks before it are skipped, as the system does when it finds the
    // program.
    while (i < n && is_blank(line[i])) ++i;
    std::string word;
    bool quoted = false;
    for (; i < n && (quoted || !is_blank(line[i])); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else {
            word += line[i];
        }
    }
    argv.push_back(std::move(word));

    for (;;) {
        while (i < n && is_blank(line[i])) ++i;
        if (i == n) break;
        word.clear();
        quoted = false;
        while (i < n && (quoted || !is_blank(line[i]))) {
            if (line[i] == '\\') {
                size_t slashes = 0;
                while (i < n && line[i] == '\\') ++slashes, ++i;
                if (i < n && line[i] == '"') {
                    word.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(slashes, '\\');
                }
            } else if (line[i] == '"') {
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    word += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                word += line[i++];
            }
        }
        argv.push_back(word);
    }
    return argv;
}

}  // namespace win32::detail
