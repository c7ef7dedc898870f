// Entering a C entry with a run-time number of pointer-wide arguments.
//
// Each argument goes as one intptr_t: under the x86_64 C calling convention
// every argument occupies one register or stack slot, so entries taking
// 32-bit integers and pointers receive them correctly. Inline, because it
// lies on the path of every call through a cached call site.
#pragma once

#include <rts/rts.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace rts {

inline constexpr size_t max_arguments = 16;

namespace dispatch_detail {

inline intptr_t value_of(const intptr_t* values, size_t i) { return values[i]; }
inline intptr_t value_of(const Argument* args, size_t i) { return args[i].value; }

template <class Values, size_t... I>
intptr_t call_with(void* address, [[maybe_unused]] Values values, std::index_sequence<I...>) {
    using Function = intptr_t (*)(decltype(I, intptr_t{})...);
    return reinterpret_cast<Function>(address)(value_of(values, I)...);
}

}  // namespace dispatch_detail

// Calls `address` as a function of `count` arguments (count at most
// max_arguments), taken from `values` (intptr_t or Argument), and gives its
// whole result register.
template <class Values, size_t N = 0>
intptr_t dispatch(void* address, Values values, size_t count) {
    if constexpr (N == max_arguments) {
        return dispatch_detail::call_with(address, values, std::make_index_sequence<N>{});
    } else {
        if (count == N)
            return dispatch_detail::call_with(address, values, std::make_index_sequence<N>{});
        return dispatch<Values, N + 1>(address, values, count);
    }
}

// Calls `address` with all max_arguments values.
inline intptr_t dispatch_all(void* address, const intptr_t* values) {
    return dispatch_detail::call_with(address, values, std::make_index_sequence<max_arguments>{});
}

}  // namespace rts
