// Calls a routine found by address (an export of a library mapped from
// memory) with a leading run of integer-sized arguments.
#pragma once

#include <cstdint>
#include <type_traits>

namespace qinglan {

template <typename>
using PassedAsInteger = std::intptr_t;

// Calls the routine at `address` with the given arguments, in their order,
// each passed as a pointer-sized integer, and gives back the 32-bit value it
// returns. Pointer and integer arguments travel the same way in the x86-64
// calling convention, so the routine may declare them as either.
template <typename... Arguments>
std::int32_t CallProcedure(std::uintptr_t address, Arguments... arguments) {
    static_assert(sizeof...(Arguments) <= 15, "at most 15 arguments");
    static_assert(
        ((std::is_integral_v<Arguments> || std::is_pointer_v<Arguments> || std::is_null_pointer_v<Arguments>)&&...),
        "arguments are integers or pointers");
    using Routine = std::int32_t (*)(PassedAsInteger<Arguments>...);
    auto asInteger = [](auto value) -> std::intptr_t {
        if constexpr (std::is_null_pointer_v<decltype(value)>)
            return 0;
        else if constexpr (std::is_pointer_v<decltype(value)>)
            return reinterpret_cast<std::intptr_t>(value);
        else
            return static_cast<std::intptr_t>(value);
    };
    return reinterpret_cast<Routine>(address)(asInteger(arguments)...);
}

}  // namespace qinglan
