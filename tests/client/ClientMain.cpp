// Links only the shared library. With the public header alone the engine is created,
// initialised on its own context, given a geometry, fed a frame (in one buffer and as three
// planes) and destroyed; then every
// exported free function is called, and what it hands back is used, as a client of the
// library's other headers would.
#include "KarvexRender.h"
#include "curves/CubicSpline.h"
#include "curves/Curves.h"
#include "curves/MonotonicCubicSpline.h"
#include "curves/RenderState.h"
#include "engine/EglHelper.h"
#include "engine/KarvexRenderInternal.h"
#include "gl/Shader.h"
#include "packed/PackedLutShader.h"
#include "packed/ShaderRender.h"

// For its constants only: the client makes no GL call of its own.
#include <GLES3/gl3.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

bool fails(bool failed, const char* what) {
    if (failed) {
        std::printf("client: %s failed\n", what);
    }
    return failed;
}

bool facade() {
    const int width = 64;
    const int height = 48;
    std::vector<unsigned char> frame(width * height * 3 / 2, 128);
    KarvexRender* render = new KarvexRender();
    render->init(true);
    render->setYUVsize(width, height, width, height, NV21);
    render->initFilterByStrID("none");
    render->applyFilter(frame.data(), NV21);
    // The same frame as three planes, its chroma in NV21 order.
    unsigned char* chroma = frame.data() + width * height;
    const int chromaBytes = width * height / 2;
    const bool planes = render->applyFilter(width, height, {frame.data(), width * height, width, 1},
                                            {chroma + 1, chromaBytes - 1, width, 2},
                                            {chroma, chromaBytes, width, 2});
    // On the engine's own context the texture road refuses every texture.
    const bool texture = render->applyFilterToTexture(1, 0x0DE1, nullptr, 0, width, height);
    delete render;
    return !fails(!planes, "applyFilter of three planes") &&
           !fails(texture, "applyFilterToTexture refusing the own context");
}

bool engineInstance() {
    KarvexRenderInternal engine;
    engine.init(true);
    const unsigned char black[4 * 2 * 2] = {};
    engine.debug_setRgbaOverlay(2, 2, black);
    return !fails(engine.internals().state.overlay_amount != 1.0f, "debug_setRgbaOverlay");
}

// The packed road's program runner, on a context of the client's own.
bool programRunner() {
    bool ok = !fails(eglInit(1, 1) != 0, "eglInit");
    // The shader and program names live as long as the client's context, the whole run.
    ok = !fails(createShader(GL_VERTEX_SHADER, s_vertex) == 0, "createShader") && ok;
    ok = !fails(createProgram(s_vertex, s_yuv_lut) == 0, "createProgram") && ok;
    KvRenderState state;
    std::vector<StateParameter> parameters = {
        StateParameter("lookup_intensity", kFieldLookupIntensity),
        StateParameter("lut_texture", StateParameter::kTexture, state.lut_texture)};
    std::unique_ptr<ShaderRender> runner(createRenderer(&state, s_vertex, s_rgba_lut, parameters));
    if (fails(!runner, "createRenderer")) {
        return false;
    }
    runner->setInput(0);
    runner->resize(1, 1);
    runner->render(true);
    return !fails(checkGlError("client render"), "ShaderRender::render") && ok;
}

bool curves() {
    RenderState state;
    std::vector<unsigned> curvesMap(kCurvesMapEntries, 0);
    updateCurves(&state, curvesMap.data());
    std::vector<unsigned char> hslMap(kHSLMapBytes, 0);
    updateHSL(&state, hslMap.data());
    // Without a texture (id 0) the uploads are refused with a log line.
    updateCurvesMap(curvesMap.data(), Texture());
    updateHSLMap(hslMap.data(), Texture());

    float points[] = {0, 0, 128, 140, 255, 255};
    float xs[3];
    float ys[3];
    float* xp = xs;
    float* yp = ys;
    transformPoints(points, 6, &xp, &yp);
    setCurve(0, points, 6, curvesMap.data());
    CubicSpline spline(xs, ys, 3);
    MonotonicCubicSpline monotonic(xs, ys, 3);
    const bool ok = !fails(interpolate(&spline, 128, -1) != 140, "interpolate") &&
                    !fails(monotonic.interpolate(128) < 139.0f, "MonotonicCubicSpline") &&
                    !fails(changeColor(0, 1, 0xAB) != 0xAB00u, "changeColor") &&
                    !fails((curvesMap[128] & 0xFF) != 140, "setCurve");
    return !fails(now_ms() <= 0.0, "now_ms") && ok;
}

} // namespace

int main() {
    const bool ok = facade() && engineInstance() && programRunner() && curves();
    std::puts(ok ? "client ok" : "client failed");
    return ok ? 0 : 1;
}
