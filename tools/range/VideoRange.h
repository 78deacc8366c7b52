#pragma once

#include <cstdint>

namespace karvex {

// The maps between video range and the engine's full range, as tables of the 256 codes. Video
// range puts black at 16 and white at 235, and spreads chroma over 224 codes from 16 to 240; its
// chroma centre 128 is the engine's 0.5 (127.5 in codes). The filter tool and the GStreamer
// element both map through these, so they give the same bytes.
namespace VideoRange {

enum class Map { Expand, Compress };

// The 256-entry table of `map` for luma or chroma codes.
const uint8_t* table(Map map, bool chroma);

} // namespace VideoRange

} // namespace karvex
