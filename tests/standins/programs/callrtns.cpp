// Stand-in program CALLRTNS: a program in a loaded object that uses the
// executable's entries the two ways programs do, by symbol (resolved against
// the executable when the object is loaded) and by name through the call
// facility. Records one line in QUENDAR_LAUNCH_LOG:
//   callrtns <TAB> W32RTNS result <TAB> channel round trip ("same" or what
//   failed) <TAB> GETPROCESSID after a failing entry <TAB> decorated names
// and returns 0.
#include "record.h"

#include <rts/rts.h>

#include <cstdint>
#include <cstring>
#include <string>

extern "C" {
int32_t W32RTNS();
int32_t GETPROCESSID(const uint32_t* process_id);
}

namespace {

rts::CallSite alloc_site("ALLOCSHAREDMEM");
rts::CallSite write_site("WRITESHAREDMEM");
rts::CallSite read_site("READSHAREDMEM");
rts::CallSite finish_site("FINISHSHAREDMEM");

// A block of four bytes out and back on a new channel, every entry called
// by name.
std::string channel_round_trip() {
    uint32_t read_handle = 0, write_handle = 0;
    void* data = nullptr;
    if (rts::call(alloc_site, {rts::integer_by_reference(&read_handle),
                               rts::integer_by_reference(&write_handle),
                               rts::pointer_by_reference(&data), rts::by_value(4)})
            .value != 0)
        return "alloc failed";
    std::memcpy(data, "ping", 4);
    if (rts::call(write_site, {rts::by_value(static_cast<int32_t>(write_handle)),
                               rts::pointer_by_value(data)})
            .value != 0)
        return "write failed";
    uint32_t taken_write_handle = 0;
    void* taken = nullptr;
    if (rts::call(read_site, {rts::by_value(static_cast<int32_t>(read_handle)),
                              rts::integer_by_reference(&taken_write_handle),
                              rts::pointer_by_reference(&taken)})
            .value != 0)
        return "read failed";
    const bool same = taken_write_handle == write_handle && std::memcmp(taken, "ping", 4) == 0;
    if (rts::call(finish_site, {rts::by_value(static_cast<int32_t>(read_handle)),
                                rts::by_value(static_cast<int32_t>(write_handle)),
                                rts::pointer_by_value(taken)})
            .value != 0)
        return "finish failed";
    return same ? "same" : "different";
}

// The status word after WRITESHAREDMEM has failed for want of a block.
int32_t status_after_failure() {
    rts::call(write_site, {rts::by_value(0), rts::pointer_by_value(nullptr)});
    const uint32_t process_id = 0;
    return GETPROCESSID(&process_id);
}

// The decorated names answer to both forms, with the same address.
std::string decorated_names() {
    for (const char* name : {"W32ENUM", "VelkEnumProc2", "VelkEnumProc"}) {
        const std::string plain = name;
        const std::string decorated = plain + (plain == "W32ENUM" ? "@12" : "@8");
        void* a = rts::entry_address(plain.data(), plain.size());
        if (a == nullptr || a != rts::entry_address(decorated.data(), decorated.size()))
            return "differ for " + plain;
    }
    return "both";
}

}  // namespace

extern "C" int32_t CALLRTNS() {
    const int32_t first = W32RTNS();
    const std::string round_trip = channel_round_trip();
    const int32_t status = status_after_failure();
    standin::record("QUENDAR_LAUNCH_LOG", "callrtns\t" + std::to_string(first) + "\t" +
                                              round_trip + "\t" + std::to_string(status) + "\t" +
                                              decorated_names());
    return 0;
}
