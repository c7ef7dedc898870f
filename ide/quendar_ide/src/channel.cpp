// The creating side of a shared memory channel, on the routine library's
// channel entries.
#include "channel.h"

#include <routines/channel_block.h>
#include <routines/entries.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quendar_ide {

namespace block = routines::channel_block;

namespace {

// A block is posted while nobody reads its pipe, so the pipe must hold all
// of it; the system's default of 64 KiB is not sure (a user whose pipes are
// over fs.pipe-user-pages-soft gets 8 KiB ones), so the pipe is asked for
// the block's size. Empty when it holds the block; else why not.
std::string make_room(win32::HANDLE write_end, uint32_t total) {
    int fd = static_cast<int>(write_end);
    int size = ::fcntl(fd, F_GETPIPE_SZ);
    if (size >= 0 && static_cast<uint32_t>(size) >= total) return {};
    if (::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(total)) >= 0) return {};
    std::string why = "a pipe cannot hold a block of " + std::to_string(total) + " bytes";
    if (errno == EPERM) {
        return why + ": this user's pipes are over the system's limit fs.pipe-user-pages-soft, so "
                     "each new pipe holds only " + std::to_string(size) + " bytes (close pipes, "
                     "or raise the limit)";
    }
    return why + ": " + std::strerror(errno);
}

}  // namespace

Result<Channel> Channel::create(uint32_t data_size) {
    if (data_size > block::max_total_length - block::header_size) {
        return Result<Channel>::failure("channel block of " + std::to_string(data_size) +
                                        " bytes is too large");
    }
    uint32_t read = 0, write = 0;
    void* data = nullptr;
    if (ALLOCSHAREDMEM(&read, &write, &data, static_cast<int32_t>(data_size)) != 0 ||
        data == nullptr) {
        // The entry leaves the handle parameters 0 but may not close the pipe.
        return Result<Channel>::failure("cannot create a channel of " +
                                        std::to_string(data_size) + " bytes: " +
                                        win32::error_text(win32::GetLastError()));
    }
    Channel channel(read, write, data, data_size);
    std::string refused = make_room(write, data_size + block::header_size);
    if (!refused.empty()) return Result<Channel>::failure(refused);
    return channel;
}

Channel::Channel(Channel&& other) noexcept
    : read_(std::move(other.read_)), write_(std::move(other.write_)),
      data_(std::exchange(other.data_, nullptr)), size_(other.size_) {}

Channel::~Channel() { release(); }

void Channel::release() {
    if (data_ != nullptr) win32::GlobalFree(block::header_of(std::exchange(data_, nullptr)));
}

std::span<uint8_t> Channel::data() {
    if (data_ == nullptr) return {};
    return {static_cast<uint8_t*>(data_), size_};
}

void Channel::post() {
    if (data_ != nullptr) WRITESHAREDMEM(write_.get(), std::exchange(data_, nullptr));
}

bool Channel::post_raw(std::span<const uint8_t> bytes) {
    release();
    win32::DWORD written = 0;
    if (bytes.empty()) return true;
    return win32::WriteFile(write_.get(), bytes.data(), static_cast<win32::DWORD>(bytes.size()),
                            &written, nullptr) != 0;
}

bool Channel::keep_write_end_from_children() {
    win32::HANDLE own = 0;
    if (!win32::DuplicateHandle(win32::GetCurrentProcess(), write_.get(),
                                win32::GetCurrentProcess(), &own, 0, win32::FALSE,
                                win32::DUPLICATE_SAME_ACCESS))
        return false;
    write_ = Handle(own);
    return true;
}

Result<std::vector<uint8_t>> Channel::take() {
    uint32_t write = 0;
    void* data = nullptr;
    if (REGAINSHAREDMEM(read_.get(), &write, &data) != 0 || data == nullptr) {
        return Result<std::vector<uint8_t>>::failure("cannot take the reply block back");
    }
    uint8_t* header = block::header_of(data);
    uint32_t total = block::total_length(header);
    auto* bytes = static_cast<uint8_t*>(data);
    std::vector<uint8_t> copy(bytes, bytes + (total >= block::header_size ? total - block::header_size : 0));
    win32::GlobalFree(header);
    return copy;
}

}  // namespace quendar_ide
