#pragma once

// The fragment program of slot COPY: the texel of `texture` at coord.xy, all four channels
// unchanged. Drawn with a rotation matrix it turns the frame by quarter turns; drawn with linear
// filtering into a target of half the size it averages 2x2 blocks.
extern const char s_copy[];
