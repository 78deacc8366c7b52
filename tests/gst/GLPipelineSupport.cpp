/*
 * Runs GStreamer pipelines from their text description and gives the tests a second, direct
 * rendering to hold their output against. A pipeline writes raw RGBA to a file, which is read back
 * whole, cut into frames and compared frame by frame with what TextureReference draws for the same
 * input. TextureReference keeps one context, one engine and one pair of textures across frames, so
 * a look has to be selected before the first frame is filtered. Mismatched sizes and engine errors
 * are recorded as test failures here, without stopping the caller.
 */
#include "GLPipelineSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace karvex::gst::test {

PipelineRun runPipeline(const std::string& description) {
    PipelineRun run;
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &parseError);
    // A parse error can come together with a partly built pipeline, which then still has to be
    // released.
    if (parseError) {
        run.error = parseError->message;
        g_error_free(parseError);
        if (pipeline) {
            gst_object_unref(pipeline);
        }
        return run;
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const auto types =
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING);
    // Warnings are collected and the wait goes on; end of stream or the first error leaves the
    // loop. A wait of 60 seconds without such a message gives null, with neither `ended` nor
    // `error` set.
    while (GstMessage* message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, types)) {
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type == GST_MESSAGE_EOS) {
            run.ended = true;
            gst_message_unref(message);
            break;
        }
        GError* error = nullptr;
        if (type == GST_MESSAGE_ERROR) {
            gst_message_parse_error(message, &error, nullptr);
        } else {
            gst_message_parse_warning(message, &error, nullptr);
        }
        const std::string text = error->message;
        g_error_free(error);
        gst_message_unref(message);
        if (type == GST_MESSAGE_ERROR) {
            run.error = text;
            break;
        }
        run.warnings.push_back(text);
    }
    if (!run.ended && run.error.empty()) {
        run.error = "the pipeline did not end within a minute";
    }
    // Elements must be in the NULL state before their last reference goes; this also closes the
    // files of the sinks before the caller reads them.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    return run;
}

// A file that cannot be opened gives an empty vector and no failure, so callers check the size.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// At 320x240 a frame is 307200 bytes, so index 2 covers bytes 614400 up to 921600.
std::vector<uint8_t> frameOf(const std::vector<uint8_t>& bytes, int width, int height, int index) {
    const size_t size = static_cast<size_t>(width) * height * 4;
    if (bytes.size() < (index + 1) * size) {
        ADD_FAILURE() << "no frame " << index << " in " << bytes.size() << " bytes";
        return {};
    }
    return std::vector<uint8_t>(bytes.begin() + index * size, bytes.begin() + (index + 1) * size);
}

// Alpha, every fourth byte, is left out: frames that differ only there give 0. Unequal sizes give
// 255, the most a byte can differ.
int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) {
        ADD_FAILURE() << "frames of " << a.size() << " and " << b.size() << " bytes";
        return 255;
    }
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 != 3) {
            largest = std::max(largest, std::abs(a[i] - b[i]));
        }
    }
    return largest;
}

TextureReference::TextureReference() {
    EXPECT_TRUE(context.valid());
    engine.init(false);
    EXPECT_TRUE(engine.lastCallSucceeded()) << engine.lastError();
}

TextureReference::~TextureReference() {
    // The members are destroyed after this body, the engine before the context it was set up on.
    context.makeCurrent();
    _release();
}

// GL ignores the name 0, so this also works before the first frame; zeroing the names allows a
// repeated call.
void TextureReference::_release() {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &input);
    glDeleteTextures(1, &output);
    framebuffer = input = output = 0;
}

void TextureReference::select(const char* filter, unsigned int flags, float intensity) {
    context.makeCurrent();
    engine.setStaticLUTPath(KARVEX_LUT_DIR);
    engine.setOptimizationLevel(OPTIMIZATION_NORMAL);
    engine.initFilterByStrID(filter, flags);
    EXPECT_TRUE(engine.lastCallSucceeded()) << engine.lastError();
    if (flags & KARVEX_EFFECT_SPRITES) {
        engine.loadZorbelResource();
    }
    engine.setOrientation(DEVICE_ORIENTATION_0);
    engine.setIntensity(intensity);
    effects = flags;
    // The seeds are not set here but just before the next frame is drawn.
    seedsPending = true;
}

void TextureReference::setIntensity(float intensity) {
    context.makeCurrent();
    engine.setIntensity(intensity);
}

std::vector<uint8_t> TextureReference::filter(const std::vector<uint8_t>& rgba, int w, int h,
                                              long long frameTimeUs) {
    context.makeCurrent();
    // Storage from glTexStorage2D cannot be resized, so a new size needs new textures; the first
    // call always gets here because the size starts as 0x0.
    if (w != width || h != height) {
        _release();
        width = w;
        height = h;
        for (GLuint* texture : {&input, &output}) {
            glGenTextures(1, texture);
            glBindTexture(GL_TEXTURE_2D, *texture);
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output, 0);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, input);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Seeds are set once per selection, so later frames carry on from the engine's state. With
    // both effects chosen, only the sprite seed is set.
    if (seedsPending) {
        if (effects & KARVEX_EFFECT_SPRITES) {
            engine.setZorbelSeed(nullptr);
        } else if (effects & KARVEX_EFFECT_GLITCH) {
            engine.setGlitchSeed(0);
        }
        seedsPending = false;
    }
    engine.setFrameTime(frameTimeUs);
    EXPECT_TRUE(engine.applyFilterToTexture(input, GL_TEXTURE_2D, nullptr, framebuffer, w, h))
        << engine.lastError();
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    // The engine may have left another framebuffer bound. Rows come back in the order they were
    // uploaded, so no flip is needed.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

} // namespace karvex::gst::test
