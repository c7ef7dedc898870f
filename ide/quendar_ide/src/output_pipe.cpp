// Reading the launcher's standard output.
#include "output_pipe.h"

namespace quendar_ide {
namespace {

// The most a pipe's buffer can hold here (the system's pipe-max-size): all
// that an ended launcher can have left in it.
constexpr size_t pipe_capacity = 1 << 20;

}  // namespace

void OutputPipe::read_some() {
    char buffer[65536];
    win32::DWORD got = 0;
    if (win32::ReadFile(read_.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        bytes_.append(buffer, got);
    } else {
        read_.reset();
    }
}

void OutputPipe::drain() {
    // A descendant that keeps writing could keep the pipe readable for ever:
    // the bound stops the drain once the launcher's share has been read.
    const size_t limit = bytes_.size() + pipe_capacity;
    while (read_ && bytes_.size() < limit &&
           win32::WaitForSingleObject(read_.get(), 0) == win32::WAIT_OBJECT_0) {
        read_some();
    }
    read_.reset();
}

}  // namespace quendar_ide
