// Reading the launcher's standard output or error.
#include "output_pipe.h"

namespace quendar_ide {
namespace {

// The most a pipe's buffer can hold here (the system's pipe-max-size): all
// that an ended launcher can have left in it.
constexpr size_t pipe_capacity = 1 << 20;

}  // namespace

size_t OutputPipe::read_some() {
    char buffer[65536];
    win32::DWORD got = 0;
    if (win32::ReadFile(read_.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        sink_(std::string_view(buffer, got));
    } else {
        read_.reset();
    }
    return got;
}

void OutputPipe::read_ready() {
    // A descendant that keeps writing could keep the pipe readable for ever:
    // the bound stops once a full pipe's worth has been read.
    for (size_t read = 0; read_ && read < pipe_capacity &&
                          win32::WaitForSingleObject(read_.get(), 0) == win32::WAIT_OBJECT_0;) {
        read += read_some();
    }
}

void OutputPipe::drain() {
    read_ready();
    read_.reset();
}

}  // namespace quendar_ide
