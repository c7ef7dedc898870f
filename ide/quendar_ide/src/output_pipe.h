// The launcher's standard output, read in the wait for the launcher so that
// a launcher writing more than a pipe holds never blocks while we wait.
#pragma once

#include "handle.h"

#include <string>

namespace quendar_ide {

class OutputPipe {
public:
    explicit OutputPipe(Handle read) : read_(std::move(read)) {}

    // The read end to wait on; 0 once the pipe has reached its end.
    win32::HANDLE handle() const { return read_.get(); }
    // Reads what the pipe holds (it must be readable); closes it at its end.
    void read_some();
    // After the launcher has ended: everything it wrote is in the pipe's
    // buffer, so this reads without waiting, and stops when the pipe is empty
    // even if a process the launcher started still holds its write end.
    void drain();
    // Gives up reading: a writer still there then fails instead of blocking.
    void close() { read_.reset(); }

    std::string take() { return std::move(bytes_); }

private:
    Handle read_;
    std::string bytes_;
};

}  // namespace quendar_ide
