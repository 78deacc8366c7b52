// What the GL element's tests share: pipelines run to their end, RGBA frames, and the texture
// road's own output of a frame through the public interface on a context of the test's own.
#pragma once

#include "KarvexRender.h"
#include "TestContext.h"

#include <GLES3/gl3.h>
#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <vector>

namespace karvex::gst::test {

constexpr GstClockTime kGLFrameDuration = GST_SECOND / 30;

// What a pipeline gave: its first error and every warning of its elements.
struct PipelineRun {
    bool ended = false; // it reached its end without an error
    std::string error;
    std::vector<std::string> warnings;
};

// Runs the gst-launch-1.0 description to its end, for at most a minute.
PipelineRun runPipeline(const std::string& description);

std::vector<uint8_t> fileBytes(const std::string& path);

// Frame `index` of `count` equal frames of width x height RGBA bytes in `bytes`.
std::vector<uint8_t> frameOf(const std::vector<uint8_t>& bytes, int width, int height, int index);

// The largest difference of two RGBA frames in code values, over the colour channels.
int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// The element's look as the engine draws it through the texture road, on a surfaceless
// OpenGL ES 3 context of the test's own, in the calling order of the element.
class TextureReference {
public:
    TextureReference();
    ~TextureReference();
    TextureReference(const TextureReference&) = delete;
    TextureReference& operator=(const TextureReference&) = delete;

    void select(const char* filter, unsigned int effects, float intensity = 1.0f);
    void setIntensity(float intensity);

    // The look of an RGBA frame, rows as they lie in memory, at `frameTimeUs`.
    std::vector<uint8_t> filter(const std::vector<uint8_t>& rgba, int width, int height,
                                long long frameTimeUs);

private:
    void _release();

    karvex::test::TestContext context;
    KarvexRender engine;
    unsigned int effects = 0;
    bool seedsPending = false;
    GLuint input = 0;
    GLuint output = 0;
    GLuint framebuffer = 0;
    int width = 0;
    int height = 0;
};

} // namespace karvex::gst::test
