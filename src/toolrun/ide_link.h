// The conditions under which the launcher asks for the IDE link.
#pragma once

#include <cstdint>

namespace toolrun {

inline constexpr int startup_item_width = 12;

// True when the request asks for the link: text 1 and text 2 do not begin
// with NUL and start-up item 1 is not twelve zero bytes.
bool link_requested(const uint8_t* startup_item_1, const char* text_1, const char* text_2);

}  // namespace toolrun
