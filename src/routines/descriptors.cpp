// The routine library's parameter list descriptors, laid out once at first use
// from the parameter lists below, and its entry declarations.
#include <routines/descriptors.h>

#include <rts/descriptor.h>

#include <array>
#include <cstring>
#include <vector>

namespace routines {
namespace {

using rts::Element;
namespace kind = rts::kind;
namespace passing = rts::passing;

// The items the entries take. Integer items are 4 bytes; a text declared one
// byte wide is the first character of a longer NUL-ended text; pointers are
// pointer-wide on this platform.
constexpr uint8_t numeric_scale = 0x14;
constexpr Element text{1, kind::text, passing::by_reference, 0, 0};
constexpr Element native{4, kind::native_integer, passing::by_reference, 9, numeric_scale};
constexpr Element native_value{4, kind::native_integer, passing::by_value, 9, numeric_scale};
constexpr Element big_endian{4, kind::big_endian_integer, passing::by_reference, 9, numeric_scale};
constexpr Element pointer{sizeof(void*), kind::pointer, passing::pointer, 0, 0};
// Both passing bits are set, so a test for by_value must mask that bit and not compare the whole
// byte.
constexpr Element pointer_value{sizeof(void*), kind::pointer,
                                passing::by_value | passing::pointer, 0, 0};
constexpr Element numeric_text{8, kind::numeric_text, passing::by_reference, 8, numeric_scale};

struct Parameter {
    uint16_t slot;
    Element element;
};

// Parameters stand in the order the entry takes them, which need not be slot order: window_find
// lists slots 7, 3, 9.
struct ParameterList {
    std::vector<Parameter> parameters;
    // Set it only on a non-empty list whose slots rise by one. The descriptor then keeps just the
    // first slot, as for spawn_launch, where 0 stands for 0 to 4.
    bool consecutive = false;  // written as one first-slot number
};

// Each value is an index into parameter_lists() and into the offsets in table(), so a new list
// goes at the same position here and in the initialiser there. list_count must stay last because
// it sizes both arrays.
enum List : size_t {
    none, thread_start, saved_code, wait_launch, start_launch, spawn_launch, process, window_find,
    message, alloc, read, write, channel_only, finish, list_count
};

const std::array<ParameterList, list_count>& parameter_lists() {
    using namespace slot;
    static const std::array<ParameterList, list_count> lists{{
        /* none */ {{}},
        /* thread_start */ {{{thread_argument, numeric_text}}},
        /* saved_code */ {{{saved_exit_code, native}}},
        /* wait_launch */
        {{{first_text, text}, {program, text}, {arguments, text}, {fourth_text, text},
          {environment, pointer}, {exit_code, big_endian}}},
        /* start_launch */
        {{{first_text, text}, {program, text}, {arguments, text}, {fourth_text, text},
          {environment, pointer}, {process_id, native}}},
        /* spawn_launch */
        {{{first_text, text}, {program, text}, {arguments, text}, {fourth_text, text},
          {environment, pointer}},
         true},
        /* process */ {{{process_id, native}}},
        /* window_find */ {{{process_id, native}, {fourth_text, text}, {window, native}}},
        /* message */
        {{{window, native_value}, {message_parameter, native_value}, {process_id, native_value}}},
        /* alloc */
        {{{read_handle, native}, {write_handle, native}, {data_pointer, pointer},
          {data_size, native_value}}},
        /* read */ {{{read_handle, native_value}, {write_handle, native}, {data_pointer, pointer}}},
        /* write */ {{{write_handle, native_value}, {data_pointer, pointer_value}}},
        /* channel_only */ {{{read_handle, native_value}}},
        /* finish */
        {{{read_handle, native_value}, {write_handle, native_value},
          {data_pointer, pointer_value}}},
    }};
    return lists;
}

struct EntryList {
    const char* name;
    List list;
};

// Declarations are built index by index from this array, so its order is the order callers see.
// Adding an entry also means changing the size 23.
constexpr std::array<EntryList, 23> entry_lists{{
    {"W32RTNS", none},
    {"STARTTHREAD", thread_start},
    {"AGETLASTRETURNCODEFROMWAITCH", saved_code},
    {"WAITEXE", wait_launch},
    {"VKSTARTEXE", start_launch},
    {"SINGLEXE", start_launch},
    {"SPAWNEXE", spawn_launch},
    {"SWITCHPROGRAM", process},
    {"GETPROCESSID", process},
    {"GETWINDOWHANDLE", window_find},
    {"SENDMSG", message},
    {"ALLOCSHAREDMEM", alloc},
    {"READSHAREDMEM", read},
    {"WRITESHAREDMEM", write},
    {"FREESHAREDMEM", channel_only},
    {"REGAINSHAREDMEM", read},
    {"RELINQUISHSHAREDMEM", channel_only},
    {"WAITSHAREDMEM", channel_only},
    {"CLEARSHAREDMEM", channel_only},
    {"FINISHSHAREDMEM", finish},
    {"STOPSESSIONS", none},
    {"VKEXESTATUS", none},
    {"VKGETENV", none},
}};

// Low byte first, whatever the host's byte order: slot 7 becomes 07 00.
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Counts from the start of the vector, so a descriptor's elements are aligned only if the
// descriptor itself began at a multiple of 4.
void pad_to_4(std::vector<uint8_t>& out) {
    while (out.size() % 4 != 0) out.push_back(' ');
}

// Appends one descriptor: flags, count, slots, space padding so that the
// element array starts on a 4-byte boundary, then the elements.
void append_descriptor(std::vector<uint8_t>& out, const ParameterList& list) {
    uint8_t flags = list.consecutive ? rts::descriptor_flag::consecutive_slots : 0;
    // One by-value parameter is enough to flag the whole list.
    for (const Parameter& p : list.parameters)
        if (p.element.passing & passing::by_value) flags |= rts::descriptor_flag::has_by_value;
    out.push_back(flags);
    // The count is a single byte, so a list can hold at most 255 parameters.
    out.push_back(static_cast<uint8_t>(list.parameters.size()));
    if (list.consecutive) {
        put16(out, list.parameters.front().slot);
    } else {
        for (const Parameter& p : list.parameters) put16(out, p.slot);
    }
    // The six slots of wait_launch end at byte 14, so two spaces follow and the elements start at
    // 16. An empty list becomes two zero bytes and two spaces.
    pad_to_4(out);
    for (const Parameter& p : list.parameters) {
        const Element& e = p.element;
        // Four width bytes, lowest first, and the four single bytes after them make 8 per element.
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(e.width >> shift));
        out.insert(out.end(), {e.kind, e.passing, e.digits, e.scale});
    }
}

// The declarations point into the buffer of bytes, so a copy of a Table would still point into the
// original's buffer, and growing bytes could leave them dangling.
struct Table {
    std::vector<uint8_t> bytes;
    std::array<rts::EntryDeclaration, entry_lists.size()> declarations{};
};

// Built on the first call; the language makes concurrent first callers wait until it is complete.
const Table& table() {
    static const Table t = [] {
        Table built;
        std::array<size_t, list_count> offsets{};
        for (size_t i = 0; i < list_count; ++i) {
            pad_to_4(built.bytes);
            // Offsets are kept instead of addresses because later appends may reallocate the
            // buffer. The first ones are 0, 4, 16 and 28.
            offsets[i] = built.bytes.size();
            append_descriptor(built.bytes, parameter_lists()[i]);
        }
        // Pointers into the bytes are taken only once the vector is complete.
        for (size_t i = 0; i < entry_lists.size(); ++i)
            built.declarations[i] = {entry_lists[i].name,
                                     built.bytes.data() + offsets[entry_lists[i].list]};
        // Returning moves the vector or builds it in place. Either way the heap buffer stays where
        // it is, so the declarations' pointers remain valid.
        return built;
    }();
    return t;
}

}  // namespace

std::span<const rts::EntryDeclaration> entry_declarations() { return table().declarations; }

// The match is exact and case-sensitive, found by a linear search in declaration order.
const uint8_t* descriptor_of(std::string_view entry) {
    for (const rts::EntryDeclaration& d : table().declarations)
        if (entry == d.name) return d.descriptor;
    return nullptr;
}

// Covers the 14 distinct lists, not the 23 entries: 420 bytes in all, in List order.
std::span<const uint8_t> descriptor_table() { return table().bytes; }

}  // namespace routines
