#pragma once

// How far the pixel tests let a rendered byte lie from the double-precision reference it is
// compared with, in code values (steps of 1/255), and why each bound holds on every conforming
// OpenGL ES implementation, not only on llvmpipe, where the suite usually runs. `make
// test-drivers` runs the suite on softpipe and on zink over lavapipe as well.
//
// What an implementation may choose, and what it costs a byte:
// - Single-precision arithmetic (highp is IEEE single precision) moves the few dozen
//   operations of a pass by far less than a code value, but a value that lands near the
//   middle between two code values rounds either way when the 8-bit target stores it: half a
//   code value per draw.
// - GL prescribes no precision for the weights of the linear filter. Implementations keep 8
//   bits of the position between texels (llvmpipe, lavapipe and the GPUs of phones do, as
//   Direct3D requires): a weight off by up to 1/512 moves a filtered value by up to half a
//   code value between neighbours 255 apart.
// - Two programs that compute the same formula in a different shape (the specialised packed
//   programs and the general one) are compiled into different operations, a multiply and an
//   add fused in one and not in the other, and a byte can round to the neighbouring value:
//   every compiler does so, llvmpipe's for a few bytes in a thousand.
// - GLSL gives the sine no precision at all, so the noise hashes of the passes (the
//   vignette's dither, the grain's and the blur's jitter) differ between implementations:
//   references bracket them over their whole range instead of computing them.
// The engine itself fixes what would otherwise differ by more: the grain's level of detail,
// the precision of samplers and sums, reads at texel centres.
namespace karvex::test {

// One pass or a short chain of them against its reference: the filter's weights and the
// target's rounding, half a code value each, and the arithmetic's rounding of values that
// feed a table or a power.
constexpr int kPassTolerance = 2;

// A pass that reads each value through one linear filter and blends it once (sprites, glitch
// blocks): the weights' half code value and the target's.
constexpr int kBlendTolerance = 1;

// Two programs that the engine treats as the same (the specialised packed programs and the
// general one, the two roads' looks): the rounding of the arithmetic they compute in a
// different shape.
constexpr int kProgramAgreementTolerance = 1;

} // namespace karvex::test
