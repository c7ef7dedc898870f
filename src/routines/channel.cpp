// The shared memory channel: one block carried between processes through an
// inheritable anonymous pipe, header first, in one write.
#include <routines/channel_block.h>
#include <routines/entries.h>
#include <routines/frame.h>

#include <win32/kernel.h>

#include <atomic>
#include <cstring>

namespace routines {
namespace {

namespace block = channel_block;

// Once the first bytes of a block have arrived, the rest of it is already in
// the pipe or on its way from a writer that is inside its one write. A pause
// this long means the block is shorter than its header claims; waiting on
// would hang the reader, which holds a write end of the pipe itself and so
// never sees its end.
constexpr win32::DWORD rest_of_block_wait_ms = 2000;

void note_transfer(Storage& s, win32::DWORD count) {
    std::atomic_ref<uint32_t>(s.transfer_count).store(count, std::memory_order_relaxed);
}

// Reads exactly `size` bytes. With `wait_for_start`, the first read waits as
// long as it takes for a block to be posted; every other read waits only
// rest_of_block_wait_ms. False on a short read (end of pipe, read error or
// the pause above); the last error is then the read's own when nothing of
// the block had come, else ERROR_HANDLE_EOF: the block was cut short.
bool read_exactly(Storage& s, win32::HANDLE pipe, uint8_t* into, uint32_t size,
                  bool wait_for_start) {
    uint32_t done = 0;
    while (done < size) {
        const bool started = done > 0 || !wait_for_start;
        bool ok = !started || win32::WaitForSingleObject(pipe, rest_of_block_wait_ms) ==
                                  win32::WAIT_OBJECT_0;
        win32::DWORD got = 0;
        if (ok) ok = win32::ReadFile(pipe, into + done, size - done, &got, nullptr) && got > 0;
        note_transfer(s, got);
        if (!ok) {
            if (started) win32::SetLastError(win32::ERROR_HANDLE_EOF);
            return false;
        }
        done += got;
    }
    return true;
}

// The 0/1 result of GlobalFree: its pointer result is the block itself when
// the block was not released, which must not be cut to 32 bits.
int32_t release(uint8_t* header) { return win32::GlobalFree(header) == nullptr ? 0 : 1; }

// The standard handles are never a channel's: a field or a header naming one
// would have the launcher wait on its own input, or close its output.
bool is_standard(uint32_t handle) { return handle <= 2; }

// A pipe's read end that may carry a channel: a socket or a file read as one
// could wait for ever for a header that never comes.
bool is_channel_read_end(uint32_t handle) {
    if (is_standard(handle)) {
        win32::SetLastError(win32::ERROR_INVALID_HANDLE);
        return false;
    }
    return win32::PeekNamedPipe(handle, nullptr, 0, nullptr, nullptr, nullptr) != win32::FALSE;
}

// True when `write_handle` is another handle of the pipe whose read end is
// `read_handle`. A header's write handle is the creator's number, which in
// this process may name anything, a pipe of its own included.
bool is_other_end(uint32_t read_handle, uint32_t write_handle) {
    if (is_standard(write_handle) || write_handle == read_handle) return false;
    if (!is_channel_read_end(read_handle)) return false;
    win32::BY_HANDLE_FILE_INFORMATION r, w;
    return win32::GetFileInformationByHandle(read_handle, &r) != win32::FALSE &&
           win32::GetFileInformationByHandle(write_handle, &w) != win32::FALSE &&
           r.dwVolumeSerialNumber == w.dwVolumeSerialNumber && r.nFileIndexHigh == w.nFileIndexHigh &&
           r.nFileIndexLow == w.nFileIndexLow;
}

// READSHAREDMEM and REGAINSHAREDMEM: takes the block posted on the channel.
// A handle that is no pipe's read end is refused before anything is read. A
// header that is short or claims an implausible length is refused before
// anything is allocated; a data area shorter than its header claims is
// refused and the block released. Either way the channel no longer starts
// with a header, and the caller gives it up. The last error tells which:
// ERROR_INVALID_HANDLE for the handle, ERROR_INVALID_DATA for the length,
// ERROR_HANDLE_EOF for a block cut short, else the read's own.
// With `own_write_end`, the write handle is handed out only when the header
// names another end of the same pipe, else 0: the creator may have closed
// its write end, and the number may name something else by now.
int32_t take_block(uint32_t read_handle, uint32_t* write_handle, void** data, bool own_write_end) {
    Storage& s = enter();
    *data = nullptr;
    if (!is_channel_read_end(read_handle)) return set_status(s, 1);
    uint8_t header[block::header_size];
    if (!read_exactly(s, read_handle, header, block::header_size, true)) return set_status(s, 1);
    *write_handle = block::write_handle(header);
    const uint32_t total = block::total_length(header);
    if (!block::plausible_total_length(total)) {
        win32::SetLastError(win32::ERROR_INVALID_DATA);
        return set_status(s, 1);
    }
    auto* whole = static_cast<uint8_t*>(win32::GlobalAlloc(win32::GMEM_SHARE, total));
    if (whole == nullptr) return set_status(s, 1);
    std::memcpy(whole, header, block::header_size);
    if (!read_exactly(s, read_handle, whole + block::header_size, total - block::header_size,
                      false)) {
        release(whole);
        return set_status(s, 1);
    }
    if (own_write_end && !is_other_end(read_handle, *write_handle)) *write_handle = 0;
    *data = block::data_of(whole);
    return set_status(s, 0);
}

}  // namespace
}  // namespace routines

using routines::enter;
using routines::set_status;
namespace block = routines::channel_block;

extern "C" {

// 0 with a new channel and a block of data_size bytes (not cleared) whose
// header is filled; 1 with both handles 0 and a null data pointer when the
// size does not fit a block, or the pipe or the block cannot be made (then
// nothing is left open).
int32_t ALLOCSHAREDMEM(uint32_t* read_handle, uint32_t* write_handle, void** data,
                       int32_t data_size) {
    routines::Storage& s = enter();
    *read_handle = 0;
    *write_handle = 0;
    *data = nullptr;
    const uint64_t total = uint64_t{static_cast<uint32_t>(data_size)} + block::header_size;
    if (total > block::max_total_length) return set_status(s, 1);
    win32::HANDLE r = 0;
    win32::HANDLE w = 0;
    if (!win32::CreatePipe(&r, &w, &s.security_attributes, 0)) return set_status(s, 1);
    auto* whole = static_cast<uint8_t*>(win32::GlobalAlloc(win32::GMEM_SHARE, total));
    if (whole == nullptr) {
        win32::CloseHandle(r);
        win32::CloseHandle(w);
        return set_status(s, 1);
    }
    block::set_header(whole, static_cast<uint32_t>(total), w);
    *read_handle = r;
    *write_handle = w;
    *data = block::data_of(whole);
    return set_status(s, 0);
}

// 0 with the posted block held and *write_handle the write handle from its
// header; 1 with a null data pointer when no block could be taken.
int32_t READSHAREDMEM(uint32_t read_handle, uint32_t* write_handle, void** data) {
    return routines::take_block(read_handle, write_handle, data, false);
}

// The creator takes its block back: the header names the creator's own write
// end, and the handle handed out is the one the block is posted with next.
int32_t REGAINSHAREDMEM(uint32_t read_handle, uint32_t* write_handle, void** data) {
    return routines::take_block(read_handle, write_handle, data, true);
}

// Posts the block and releases the local copy: 0 when released, 1 when not
// (a null data pointer is no block). The outcome of the write does not enter
// the result. Refused before anything is written, the caller still holding
// the block: a header whose length is below its own or beyond the block that
// was allocated (ERROR_INVALID_DATA: the write would send what lies past the
// block), and a standard handle (ERROR_INVALID_HANDLE: the block would go
// into the launcher's own output).
int32_t WRITESHAREDMEM(uint32_t write_handle, void* data) {
    routines::Storage& s = enter();
    if (data == nullptr) return set_status(s, 1);
    uint8_t* header = block::header_of(data);
    const uint32_t total = block::total_length(header);
    if (total < block::header_size || total > win32::GlobalSize(header)) {
        win32::SetLastError(win32::ERROR_INVALID_DATA);
        return set_status(s, 1);
    }
    if (routines::is_standard(write_handle)) {
        win32::SetLastError(win32::ERROR_INVALID_HANDLE);
        return set_status(s, 1);
    }
    win32::DWORD written = 0;
    win32::WriteFile(write_handle, header, total, &written, nullptr);
    routines::note_transfer(s, written);
    return set_status(s, routines::release(header));
}

// Closes this process's two handles of the channel and releases its block:
// 0 when released, 1 when not. The write handle comes from a header, so it is
// closed only when it is the other end of the read handle's pipe; neither is
// closed when it is a standard handle.
int32_t FINISHSHAREDMEM(uint32_t read_handle, uint32_t write_handle, void* data) {
    routines::Storage& s = enter();
    const bool close_write = routines::is_other_end(read_handle, write_handle);
    if (!routines::is_standard(read_handle)) win32::CloseHandle(read_handle);
    if (close_write) win32::CloseHandle(write_handle);
    if (data == nullptr) return set_status(s, 1);
    return set_status(s, routines::release(block::header_of(data)));
}

// Nothing to do on this platform: the pipe carries the block by itself.
int32_t FREESHAREDMEM(uint32_t) { return set_status(enter(), 0); }
int32_t RELINQUISHSHAREDMEM(uint32_t) { return set_status(enter(), 0); }
int32_t WAITSHAREDMEM(uint32_t) { return set_status(enter(), 0); }
int32_t CLEARSHAREDMEM(uint32_t) { return set_status(enter(), 0); }

}  // extern "C"
