#pragma once

#include <cstddef>

// The film-grain and overlay images compiled into the library, as RGBA rows without padding.
// Each is inflated from its embedded zlib stream on first use and kept for the life of the
// process; the first use may come from any thread.
class FilterImages {
public:
    static constexpr int kFilmGrainWidth = 1024;
    static constexpr int kFilmGrainHeight = 1024;
    static constexpr std::size_t kFilmGrainBytes =
        static_cast<std::size_t>(kFilmGrainWidth) * kFilmGrainHeight * 4;
    static constexpr int kOverlayWidth = 1000;
    static constexpr int kOverlayHeight = 1000;
    static constexpr std::size_t kOverlayBytes =
        static_cast<std::size_t>(kOverlayWidth) * kOverlayHeight * 4;

    // kFilmGrainBytes bytes: four independent noise fields centred on 128, tileable.
    // Null (and logged) if the embedded stream cannot be inflated.
    static const unsigned char* filmGrain();
    // kOverlayBytes bytes: opaque, black in the middle, a faint warm light along the edges,
    // for a screen blend. Null (and logged) if the embedded stream cannot be inflated.
    static const unsigned char* overlay();
};
