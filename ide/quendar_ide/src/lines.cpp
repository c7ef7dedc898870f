// Cutting the launcher's output into lines.
#include <quendar_ide/lines.h>

namespace quendar_ide {

// Cuts incoming bytes into lines, keeping an unfinished line in pending_ across calls until its
// line feed arrives or finish hands it on.
void LineSplitter::add(std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        const bool ended = end != std::string_view::npos;
        std::string_view part = bytes.substr(0, end);
        bytes.remove_prefix(ended ? end + 1 : bytes.size());
        // A line of exactly max_line bytes stays whole; with a limit of 10, 25 bytes go out as 10
        // and 10, and 5 remain.
        while (pending_.size() + part.size() > max_line) {
            const size_t room = max_line - pending_.size();
            pending_.append(part.substr(0, room));
            part.remove_prefix(room);
            on_line_(pending_);
            pending_.clear();
        }
        if (!ended) {
            pending_.append(part);
        } else if (pending_.empty()) {
            complete(part);
        } else {
            pending_.append(part);
            complete(pending_);
            pending_.clear();
        }
    }
}

void LineSplitter::finish() {
    if (!pending_.empty()) on_line_(pending_);
    pending_.clear();
}

void LineSplitter::complete(std::string_view line) {
    // The last piece of an unended output goes round this in finish and keeps its carriage return.
    if (line.ends_with('\r')) line.remove_suffix(1);
    on_line_(line);
}

}  // namespace quendar_ide
