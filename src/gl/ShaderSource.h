#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

namespace karvex {

// Joins program sources at compile time, so that programs sharing parts stay constant data:
// join(s_common, s_main).data() is the whole zero-terminated source.
template <std::size_t... N>
constexpr std::array<char, (N + ...) - sizeof...(N) + 1> join(const char (&... parts)[N]) {
    std::array<char, (N + ...) - sizeof...(N) + 1> joined{};
    std::size_t at = 0;
    for (const char* part : {static_cast<const char*>(parts)...}) {
        while (*part != '\0') {
            joined[at++] = *part++;
        }
    }
    return joined;
}

} // namespace karvex
