// The creating side of a shared memory channel: a pipe whose ends the
// launcher inherits, and the block the creator posts on it and takes back.
#pragma once

#include "handle.h"

#include <quendar_ide/result.h>

#include <cstdint>
#include <span>
#include <vector>

namespace quendar_ide {

class Channel {
public:
    // A new channel holding a block of `data_size` bytes (contents undefined).
    static Result<Channel> create(uint32_t data_size);

    Channel(Channel&& other) noexcept;
    Channel& operator=(Channel&&) = delete;
    ~Channel();

    win32::HANDLE read_handle() const { return read_.get(); }
    win32::HANDLE write_handle() const { return write_.get(); }

    // The held block's data area; empty once posted.
    std::span<uint8_t> data();
    // Posts the held block (header first, one write) and releases it. Whether
    // the pipe took it shows only on the other side.
    void post();
    // Releases the held block and writes `bytes` into the pipe as they are.
    bool post_raw(std::span<const uint8_t> bytes);
    // Takes a posted block back and returns its data area.
    Result<std::vector<uint8_t>> take();

    // Replaces the write end by a copy that no child inherits; false (the
    // end unchanged) when no copy could be made.
    bool keep_write_end_from_children();

    void close_read() { read_.reset(); }
    void close_write() { write_.reset(); }

private:
    Channel(win32::HANDLE read, win32::HANDLE write, void* data, uint32_t size)
        : read_(read), write_(write), data_(data), size_(size) {}
    void release();

    Handle read_;
    Handle write_;
    void* data_ = nullptr;  // the held block's data pointer, header 8 bytes before it
    uint32_t size_ = 0;
};

}  // namespace quendar_ide
