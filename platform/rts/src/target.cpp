// The trace's words for the kinds of target.
#include "target.h"

namespace rts {

const char* kind_word(TargetKind kind) {
    switch (kind) {
        case TargetKind::entry: return "entry";
        case TargetKind::program: return "program";
        case TargetKind::library: return "library";
        case TargetKind::module: return "module";
    }
    return "entry";
}

}  // namespace rts
