// The entry SetStartupInfo: loads the IDE module and makes the start-up
// handshake with it; the result is the link status, 0 when the link is up.
#include <toolrun/ide_link.h>
#include <toolrun/storage.h>

#include <routines/entries.h>

#include <rts/rts.h>

#include <algorithm>

namespace toolrun {
namespace {

rts::CallSite ide_module("velkhall");
rts::CallSite initialize("VelkInitialize");
rts::CallSite invoke_init("VelkInvokeInit");
rts::CallSite set_startup_info("VelkSetStartupInfo");

}  // namespace

bool link_requested(const uint8_t* startup_item_1, const char* text_1, const char* text_2) {
    return text_1[0] != '\0' && text_2[0] != '\0' &&
           std::any_of(startup_item_1, startup_item_1 + startup_item_width,
                       [](uint8_t b) { return b != 0; });
}

}  // namespace toolrun

extern "C" int32_t SetStartupInfo(uint8_t* startup_item_1, uint8_t* startup_item_2,
                                  char* text_1, char* text_2) {
    using namespace toolrun;
    int32_t& link_status = program_with_storage().data().link_status;
    if (!link_requested(startup_item_1, text_1, text_2)) return link_status;

    rts::call(ide_module);
    // The module takes the texts and items in the reverse of this entry's
    // order: text 2 before text 1, item 2 before item 1.
    link_status = rts::call(initialize, {rts::by_value(0), rts::text_by_reference(text_2, 1),
                                         rts::by_value(0), rts::text_by_reference(text_1, 1),
                                         rts::by_value(1)})
                      .value;
    if (link_status != 0) return link_status;
    link_status = rts::call(invoke_init).value;
    // Handed over whatever the invocation gave: the module has the items
    // even when it reports that the link is not up.
    rts::call(set_startup_info, {rts::text_by_reference(startup_item_2, startup_item_width),
                                 rts::text_by_reference(startup_item_1, startup_item_width)});
    return link_status;
}
