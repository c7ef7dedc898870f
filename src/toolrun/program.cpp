// The program record of WEXEC2: entry names, parameter descriptors, cancel
// entry and storage.
#include <toolrun/program.h>
#include <toolrun/storage.h>

#include <rts/descriptor.h>

#include <array>
#include <cstddef>

namespace toolrun {
namespace {

// A descriptor of `N` by-reference text parameters in consecutive slots from
// slot 0, each as wide as given.
template <size_t N>
struct alignas(4) TextParameters {
    std::array<uint8_t, 4 + 8 * N> bytes{};

    constexpr explicit TextParameters(const std::array<uint32_t, N>& widths) {
        bytes[0] = rts::descriptor_flag::consecutive_slots;
        bytes[1] = N;
        bytes[2] = 0;  // first slot, little-endian
        bytes[3] = 0;
        for (size_t i = 0; i < N; ++i) {
            uint8_t* e = &bytes[4 + 8 * i];
            e[0] = static_cast<uint8_t>(widths[i]);
            e[1] = static_cast<uint8_t>(widths[i] >> 8);
            e[2] = static_cast<uint8_t>(widths[i] >> 16);
            e[3] = static_cast<uint8_t>(widths[i] >> 24);
            e[4] = rts::kind::text;
            e[5] = rts::passing::by_reference;
            e[6] = 0;  // digits
            e[7] = 0;  // scale
        }
    }
};

// WEXEC2 (tool name, command tail).
constexpr TextParameters<2> wexec2_parameters({tool_name_width, tail_width});
// SetStartupInfo (item 1, item 2, text 1, text 2): the texts are declared one
// byte wide; only their first byte is examined.
constexpr TextParameters<4> link_parameters({12, 12, 1, 1});

constexpr rts::EntryDeclaration entries[] = {
    {"WEXEC2", wexec2_parameters.bytes.data()},
    {"SetStartupInfo", link_parameters.bytes.data()},
};

// Nothing of the tool runner is undone by a cancel.
int32_t cancel() { return 0; }

}  // namespace

rts::Program<Storage>& program_with_storage() {
    static rts::Program<Storage> record("WEXEC2", entries, &cancel);
    return record;
}

rts::ProgramRecord& program() { return program_with_storage(); }

}  // namespace toolrun
