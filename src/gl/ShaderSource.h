#pragma once

#include <array>
#include <cstddef>

namespace karvex {

// Joins two program sources at compile time, so that programs sharing a part stay constant
// data: join(s_common, s_main).data() is the whole zero-terminated source.
template <std::size_t A, std::size_t B>
constexpr std::array<char, A + B - 1> join(const char (&a)[A], const char (&b)[B]) {
    std::array<char, A + B - 1> joined{};
    for (std::size_t i = 0; i + 1 < A; ++i) {
        joined[i] = a[i];
    }
    for (std::size_t i = 0; i < B; ++i) {
        joined[A - 1 + i] = b[i];
    }
    return joined;
}

} // namespace karvex
