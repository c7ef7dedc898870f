// Fuzz target: the datagram of a posted message. Only 32 bytes with the magic
// word are a message; a message read is written back to the same bytes (the
// reserved word as 0), and every message survives its own datagram.
#include "message_datagram.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

namespace datagram = win32::desktop::datagram;

void require(bool condition) {
    if (!condition) std::abort();
}

bool same(const datagram::Posted& a, const datagram::Posted& b) {
    return a.window == b.window && a.message == b.message && a.wparam == b.wparam &&
           a.lparam == b.lparam;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    datagram::Posted read{};
    const bool taken = datagram::decode(data, size, read);
    uint32_t magic = 0;
    if (size >= 4) std::memcpy(&magic, data, 4);
    require(taken == (size == datagram::size && magic == datagram::magic));
    if (taken) {
        unsigned char again[datagram::size];
        datagram::encode(read, again);
        std::vector<unsigned char> expected(data, data + size);
        std::memset(expected.data() + 12, 0, 4);
        require(std::memcmp(again, expected.data(), datagram::size) == 0);
    }

    FuzzedDataProvider input(data, size);
    const datagram::Posted posted{input.ConsumeIntegral<win32::HWND>(),
                                  input.ConsumeIntegral<win32::UINT>(),
                                  input.ConsumeIntegral<win32::WPARAM>(),
                                  input.ConsumeIntegral<win32::LPARAM>()};
    unsigned char bytes[datagram::size];
    datagram::encode(posted, bytes);
    datagram::Posted back{};
    require(datagram::decode(bytes, sizeof bytes, back) && same(back, posted));
    return 0;
}
