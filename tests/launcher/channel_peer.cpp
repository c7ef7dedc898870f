// The other process of the channel tests: takes the block posted on the
// channel named by its second argument, then either posts it back ("echo")
// or finishes with the channel ("finish"). Exits with the entry's result.
#include <routines/entries.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 100;
    const std::string mode = argv[1];
    const auto read_handle = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    uint32_t write_handle = 0;
    void* data = nullptr;
    if (READSHAREDMEM(read_handle, &write_handle, &data) != 0) return 101;
    if (mode == "echo") return WRITESHAREDMEM(write_handle, data);
    if (mode == "finish") return FINISHSHAREDMEM(read_handle, write_handle, data);
    return 102;
}
