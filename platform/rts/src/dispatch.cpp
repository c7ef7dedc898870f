// Entering a C entry with a run-time number of pointer-wide arguments.
#include "dispatch.h"

#include <utility>

namespace rts {

namespace {

// The index pack serves twice: it gives the function type one intptr_t parameter per index, and
// picks the matching args.
template <size_t... I>
intptr_t call_with(void* address, const intptr_t* args, std::index_sequence<I...>) {
    using Function = intptr_t (*)(decltype(I, intptr_t{})...);
    return reinterpret_cast<Function>(address)(args[I]...);
}

template <size_t... N>
intptr_t dispatch_table(void* address, const intptr_t* args, size_t count,
                        std::index_sequence<N...>) {
    using Caller = intptr_t (*)(void*, const intptr_t*);
    // Entry N passes exactly N arguments, so a count of 3 reads args[0] to args[2] and nothing
    // beyond.
    static constexpr Caller callers[] = {[](void* a, const intptr_t* v) {
        return call_with(a, v, std::make_index_sequence<N>{});
    }...};
    return callers[count](address, args);
}

}  // namespace

// The table runs from 0 to max_arguments inclusive; count is not checked against it.
intptr_t dispatch(void* address, const intptr_t* args, size_t count) {
    return dispatch_table(address, args, count, std::make_index_sequence<max_arguments + 1>{});
}

}  // namespace rts
