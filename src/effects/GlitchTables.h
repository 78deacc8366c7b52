#pragma once

// The compiled-in tables of the glitch effect, in texture coordinates of the frame ([0, 1] on
// both axes, y growing upward). Each rectangle table holds 16 frames of 16 rectangles (left,
// top, right, bottom); each displacement table 16 frames of 16 pairs (dx, dy). The glitch set
// serves the glitch filters, the zorbel set, with much smaller blocks, the sprite filter; each
// has a variant for landscape and for portrait frames. No rectangle lies wholly inside the
// forbidden zone (0.3, 0.7, 0.7, 0.3) at the centre of the frame, and no displacement exceeds
// 0.01 on either axis.

namespace glitch {
extern const float sk_landscape_rects[16][64];
extern const float sk_landscape_offsets[16][32];
extern const float sk_portrait_rects[16][64];
extern const float sk_portrait_offsets[16][32];
} // namespace glitch

namespace zorbel {
extern const float sk_landscape_rects[16][64];
extern const float sk_landscape_offsets[16][32];
extern const float sk_portrait_rects[16][64];
extern const float sk_portrait_offsets[16][32];
} // namespace zorbel
