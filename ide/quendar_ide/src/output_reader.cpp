// The reader thread of the launcher's standard output.
#include "output_reader.h"

namespace quendar_ide {

// Collects the pipe's bytes on a thread that alone touches pipe_ and bytes_ until finish has
// joined it, so neither needs a lock.
OutputReader::OutputReader(Handle pipe) : pipe_(std::move(pipe)) {
    thread_ = std::thread([this] {
        char buffer[65536];
        win32::DWORD got = 0;
        while (win32::ReadFile(pipe_.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
            bytes_.append(buffer, got);
        }
    });
}

OutputReader::~OutputReader() { finish(); }

std::string OutputReader::finish() {
    // The destructor calls finish again, and joining a thread twice would throw.
    if (thread_.joinable()) thread_.join();
    pipe_.reset();
    return std::move(bytes_);
}

}  // namespace quendar_ide
