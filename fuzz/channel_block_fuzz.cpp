// Fuzz target: taking a block off the shared memory channel. Whatever bytes
// were written into the pipe, READSHAREDMEM either refuses them (status 1, no
// block) or gives exactly the block whose header they begin with.
#include <routines/channel_block.h>
#include <routines/entries.h>

#include <win32/kernel.h>

#include <cstdlib>
#include <cstring>

namespace {

namespace block = routines::channel_block;

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A pipe holds 64 KiB without a reader; the writer then closes its end,
    // so a block that claims more than was written ends at once.
    if (size > 60000) return 0;
    win32::HANDLE read = 0, write = 0;
    require(win32::CreatePipe(&read, &write, nullptr, 0));
    win32::DWORD written = 0;
    require(size == 0 || win32::WriteFile(write, data, static_cast<win32::DWORD>(size), &written,
                                          nullptr));
    require(written == size);
    win32::CloseHandle(write);

    uint32_t header_write_handle = 0;
    void* taken = nullptr;
    const int32_t status = READSHAREDMEM(read, &header_write_handle, &taken);
    win32::CloseHandle(read);

    const uint32_t total = size >= block::header_size ? block::total_length(data) : 0;
    const bool whole = size >= block::header_size && block::plausible_total_length(total) &&
                       total <= size;
    require(status == (whole ? 0 : 1));
    require((taken != nullptr) == whole);
    if (whole) {
        const uint8_t* header = block::header_of(taken);
        require(header_write_handle == block::write_handle(data));
        require(std::memcmp(header, data, total) == 0);
        win32::GlobalFree(const_cast<uint8_t*>(header));
    }
    return 0;
}
