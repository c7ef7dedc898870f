// The entry WEXEC2: loads the directive library, feeds DIRECT the directives
// of the run and runs the compiler tool.
#include <toolrun/directive_feed.h>
#include <toolrun/storage.h>

#include <routines/entries.h>

#include <rts/rts.h>

namespace toolrun {
namespace {

rts::CallSite directive_library("KESTOV.LBR");
rts::CallSite direct_entry("DIRECT");

// The function code is a one-byte unsigned binary item.
constexpr rts::Element function_code_item{1, rts::kind::big_endian_integer,
                                          rts::passing::by_reference, 3, 0};

}  // namespace
}  // namespace toolrun

extern "C" int32_t WEXEC2(char* tool_name, char* command_tail) {
    using namespace toolrun;
    Storage& s = program_with_storage().data();

    // The results of the library load and of DIRECT are not looked at: the
    // sequence always runs to the end, and only the tool's result counts.
    rts::call(directive_library);
    feed_directives(s.directives, command_tail, [](DirectiveState& state) {
        rts::call(direct_entry, {rts::by_reference(&state.function_code, function_code_item),
                                 rts::text_by_reference(state.buffer, buffer_width)});
    });
    return rts::call_field(tool_name, tool_name_width).value;
}
