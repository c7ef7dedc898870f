// Reads the launcher's standard output on a thread of its own, so that a
// launcher writing more than a pipe holds never blocks while we wait for it.
#pragma once

#include "handle.h"

#include <string>
#include <thread>

namespace quendar_ide {

class OutputReader {
public:
    // Starts reading `pipe` until every writer has closed it.
    explicit OutputReader(Handle pipe);
    OutputReader(const OutputReader&) = delete;
    OutputReader& operator=(const OutputReader&) = delete;
    ~OutputReader();

    // Waits for the end of the output and returns all of it.
    std::string finish();

private:
    Handle pipe_;
    std::string bytes_;
    std::thread thread_;
};

}  // namespace quendar_ide
