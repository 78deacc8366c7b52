/*
 * Gives each tone curve its own copy of (0, 0) and (255, 255), the fewest points setCurve accepts.
 */
#include "curves/RenderState.h"

namespace {

const float kIdentityCurve[] = {0.0f, 0.0f, 255.0f, 255.0f};

} // namespace

RenderState::RenderState() {
    for (std::vector<float>& curve : curves) {
        curve.assign(std::begin(kIdentityCurve), std::end(kIdentityCurve));
    }
}

RenderState::~RenderState() = default;
