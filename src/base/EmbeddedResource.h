#pragma once

#include <cstddef>

// Declares the bounds of a file that the build embeds with karvex_embed(<target> <name>
// <file>): the bytes run from karvex_res_<name>_begin up to karvex_res_<name>_end. The symbols
// are hidden, so they stay inside the library.
#define KARVEX_RESOURCE(name)                                                                      \
    extern "C" __attribute__((visibility("hidden")))                                               \
    const unsigned char karvex_res_##name##_begin[];                                               \
    extern "C" __attribute__((visibility("hidden"))) const unsigned char karvex_res_##name##_end[]

// The size in bytes of a resource declared with KARVEX_RESOURCE.
#define KARVEX_RESOURCE_SIZE(name)                                                                 \
    static_cast<std::size_t>(karvex_res_##name##_end - karvex_res_##name##_begin)
