// The launcher's standard output or error, read in the wait for the launcher
// so that a launcher writing more than a pipe holds never blocks while we
// wait, and handed on as it arrives.
#pragma once

#include "handle.h"

#include <functional>
#include <string_view>

namespace quendar_ide {

class OutputPipe {
public:
    using Sink = std::function<void(std::string_view)>;
    OutputPipe(Handle read, Sink sink) : read_(std::move(read)), sink_(std::move(sink)) {}

    // The read end to wait on; 0 once the pipe has reached its end.
    win32::HANDLE handle() const { return read_.get(); }
    // Reads what the pipe holds (it must be readable) and hands it to the
    // sink; closes the pipe at its end. The result is the count read.
    size_t read_some();
    // Reads what the pipe holds now, without waiting: a bounded amount, so
    // that a writer that never stops cannot keep the caller here.
    void read_ready();
    // After the launcher has ended: everything it wrote is in the pipe's
    // buffer, so this reads without waiting, and stops when the pipe is empty
    // even if a process the launcher started still holds its write end.
    void drain();
    // Gives up reading: a writer still there then fails instead of blocking.
    void close() { read_.reset(); }

private:
    Handle read_;
    Sink sink_;
};

}  // namespace quendar_ide
