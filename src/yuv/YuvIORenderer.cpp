#include "yuv/YuvIORenderer.h"

#include "base/Log.h"
#include "gl/GLUtils.h"
#include "gl/Shader.h"
#include "gl/ShaderChunks.h"
#include "gl/ShaderSource.h"
#include "yuv/ChromaLayout.h"
#include "yuv/YuvConversion.h"

#include <GLES3/gl3.h>

#include <cstdint>
#include <cstring>

// The Y plane is read pixel for pixel; the half-size chroma planes are stretched over the quad
// and interpolated by the linear filter. A chroma plane of an odd number of rows reaches half a row
// below the frame: chromaScale shrinks its rows so that each chroma row stays on its two frame
// rows. Like every program of the engine, it declares its samplers highp: a lookup returns at its
// sampler's precision, which a fragment program takes as lowp unless told otherwise.
constexpr char s_planesHead[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D texY;
uniform sampler2D texU;
uniform sampler2D texV;
uniform float chromaScale;
varying vec4 coord;
)SHADER";

constexpr char s_planesToRgb[] = R"SHADER(
void main() {
    float y = texture2D(texY, coord.xy).r;
    vec2 c = vec2(coord.x, coord.y * chromaScale);
    gl_FragColor = vec4(yuvToRgb(y, texture2D(texU, c).r, texture2D(texV, c).r), 1.0);
}
)SHADER";

constexpr auto s_yuvToRgb = karvex::join(s_planesHead, karvex::s_colourMatrix, s_planesToRgb);

// One (Y, U, V, 1) pixel per frame pixel; the CPU averages the chroma of 2x2 blocks.
constexpr char s_rgbHead[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D texture;
varying vec4 coord;
)SHADER";

constexpr char s_rgbToYuvMain[] = R"SHADER(
void main() {
    gl_FragColor = vec4(rgbToYuv(texture2D(texture, coord.xy).rgb), 1.0);
}
)SHADER";

constexpr auto s_rgbToYuv = karvex::join(s_rgbHead, karvex::s_colourMatrix, s_rgbToYuvMain);

namespace {

constexpr unsigned kImageChannels = 4; // the read-back holds Y, U, V, 255 per pixel
constexpr unsigned kPlaneChannels = 1;
constexpr int kPlaneAlignment = 1;
constexpr int kRingAlignment = 4;

bool bindLinear(Texture const& tex, unsigned unit) {
    return GLUtils::bind(tex, unit, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
}

// For reads at texel centres (the Y plane and the frame are read pixel for pixel): nearest
// filtering returns exactly the texel, in one fetch.
bool bindExact(Texture const& tex, unsigned unit) {
    return GLUtils::bind(tex, unit, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
}

// A frame the staging image and the caller's buffer can hold: rows no longer than the stride,
// no more rows than the scanline, and no more bytes than signed 32-bit sizes count.
bool isUsableGeometry(int width, int stride, int height, int scanline) {
    return width > 0 && height > 0 && stride >= width && scanline >= height &&
           static_cast<int64_t>(stride) * scanline * 3 / 2 <= INT32_MAX;
}

void logUnusableGeometry(const char* operation, int width, int stride, int height, int scanline) {
    KLOGE("%s(): width = %d, stride = %d, height = %d, scanline = %d is not a frame geometry; "
          "frames are left unchanged",
          operation, width, stride, height, scanline);
}

} // namespace

void YuvIORenderer::makeOnTheFlyResource() {
    CombineShaderRenderer::makeOnTheFlyResource();
    if (!getShader(karvex::YUV_TO_RGB)) {
        addShader(karvex::YUV_TO_RGB, Shader::Make(s_yuvToRgb.data()));
    }
    if (!getShader(karvex::RGB_TO_YUV)) {
        addShader(karvex::RGB_TO_YUV, Shader::Make(s_rgbToYuv.data()));
    }
}

YuvIORenderer::~YuvIORenderer() {
    ImageData().swap(imageBuffer);
    ring.reset();
    if (!holdsContext()) {
        return;
    }
    GLUtils::deleteTexture(texY);
    GLUtils::deleteTexture(texU);
    GLUtils::deleteTexture(texV);
    for (Texture& texture : ringTextures) {
        GLUtils::deleteTexture(texture);
    }
    GLUtils::deleteFBO(fbo);
}

void YuvIORenderer::setInputYuvDataSize(int width, int stride, int height, int scanline) {
    if (!isUsableGeometry(width, stride, height, scanline)) {
        logUnusableGeometry("setInputYuvDataSize", width, stride, height, scanline);
        // No GL work here: the engine calls this without its context. The frame-size textures
        // wait for the next size or clearCache.
        this->width = 0;
        this->height = 0;
        makeImageBuffer(0, 0);
        return;
    }
    this->stride = stride;
    if (width == this->width && height == this->height && scanline == this->scanline) {
        return;
    }
    this->scanline = scanline;
    this->width = width;
    this->height = height;
    makeImageBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void YuvIORenderer::makeImageBuffer(unsigned width, unsigned height) {
    ImageData image(width, height, kImageChannels, true);
    imageBuffer.swap(image);
    stage = FrameStage::None;
}

bool YuvIORenderer::isCompatible(unsigned width, unsigned height, INPUT_YUV_TYPE) const {
    return width == static_cast<unsigned>(this->width) &&
           height == static_cast<unsigned>(this->height);
}

bool YuvIORenderer::hasFrame() const {
    return width > 0 && height > 0 && imageBuffer.imageData() != nullptr;
}

void YuvIORenderer::setInputYuvData(const unsigned char* data, INPUT_YUV_TYPE type) {
    if (!data) {
        KLOGE("setInputYuvData(): the frame buffer is null");
        return;
    }
    setInputYuvData_Internal(data, data + static_cast<size_t>(scanline) * stride, width, stride,
                             height, scanline, type);
}

void YuvIORenderer::setInputYuvData(const unsigned char* data, int width, int stride, int height,
                                    int scanline, INPUT_YUV_TYPE type) {
    if (!data) {
        KLOGE("setInputYuvData(): the frame buffer is null");
        return;
    }
    setInputYuvData_Internal(data, data + static_cast<size_t>(scanline) * stride, width, stride,
                             height, scanline, type);
}

void YuvIORenderer::setInputYuvData(const unsigned char* y, const unsigned char* uv,
                                    INPUT_YUV_TYPE type) {
    setInputYuvData_Internal(y, uv, width, stride, height, scanline, type);
}

void YuvIORenderer::setInputYuvData_Internal(const unsigned char* y, const unsigned char* uv,
                                             int width, int stride, int height, int scanline,
                                             INPUT_YUV_TYPE type) {
    // 0 x 0 is the renderer without a frame (before a geometry, after clearCache).
    if (width == 0 && height == 0) {
        return;
    }
    if (!isUsableGeometry(width, stride, height, scanline)) {
        logUnusableGeometry("setInputYuvData", width, stride, height, scanline);
        return;
    }
    if (!y || !uv) {
        KLOGE("setInputYuvData(): a frame buffer is null");
        return;
    }
    if (width != this->width || height != this->height) {
        this->scanline = scanline;
        this->width = width;
        this->height = height;
        makeImageBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
    this->stride = stride;
    this->type = type;
    const std::shared_ptr<karvex::IYUVExtractor> extractor =
        karvex::YuvConversion::createExtractor(type);
    if (!extractor || !hasFrame()) {
        return;
    }
    const unsigned w = static_cast<unsigned>(width);
    const unsigned h = static_cast<unsigned>(height);
    extractor->extract(y, uv, w, h, static_cast<unsigned>(stride), static_cast<unsigned>(scanline),
                       getYOffset(), w, getUOffset(), w / 2, getVOffset(), w / 2);
    const unsigned extracted = karvex::chroma::extractedRows(type, h);
    for (unsigned char* plane : {getUOffset(), getVOffset()}) {
        karvex::chroma::fillMissingRows(plane, w / 2, w / 2, extracted,
                                        karvex::chroma::chromaRows(h));
    }
}

unsigned char* YuvIORenderer::getYOffset() {
    return imageBuffer.imageData();
}

unsigned char* YuvIORenderer::getUOffset() {
    return getYOffset() + static_cast<size_t>(width) * height;
}

unsigned char* YuvIORenderer::getVOffset() {
    return getUOffset() + static_cast<size_t>(width / 2) *
                              karvex::chroma::chromaRows(static_cast<unsigned>(height));
}

unsigned char* YuvIORenderer::getUVAddressFromYUVData(void* data) const {
    return static_cast<unsigned char*>(data) + static_cast<size_t>(scanline) * stride;
}

std::shared_ptr<CycleTextures> YuvIORenderer::getCycleTextures(unsigned width, unsigned height) {
    // A ring whose textures could not be made is made again with the next frame.
    if (ring && ringTextures[0].id != 0 && ringTextures[1].id != 0 &&
        ring->current().width == width && ring->current().height == height) {
        return ring;
    }
    ring.reset();
    for (Texture& texture : ringTextures) {
        GLUtils::deleteTexture(texture);
        GLUtils::createTexture(texture, width, height, kImageChannels, nullptr, kRingAlignment);
    }
    ring = std::make_shared<CycleTextures>(
        std::initializer_list<Texture>{ringTextures[0], ringTextures[1]});
    return ring;
}

std::shared_ptr<CycleTextures> YuvIORenderer::getCycleTextures() {
    return getCycleTextures(static_cast<unsigned>(width), static_cast<unsigned>(height));
}

bool YuvIORenderer::selectTextureToFBO(Texture const& tex, bool clear) {
    if (fbo == 0) {
        fbo = GLUtils::createFBO();
    }
    return GLUtils::selectTextureToFBO(fbo, tex, clear);
}

bool YuvIORenderer::selectTextureToOverwrite(Texture const& tex) {
    const bool selected = selectTextureToFBO(tex, false);
    GLUtils::invalidateColour();
    return selected;
}

void YuvIORenderer::loadToGPU() {
    stage = FrameStage::None;
    if (!hasFrame()) {
        return;
    }
    const std::shared_ptr<CycleTextures> ring = getCycleTextures();
    selectTextureToOverwrite(ring->current());
    const bool firstTarget = GLUtils::framebufferComplete();

    const unsigned w = static_cast<unsigned>(width);
    const unsigned h = static_cast<unsigned>(height);
    const unsigned chromaRows = karvex::chroma::chromaRows(h);
    const bool planes =
        GLUtils::updateTexture(texY, w, h, kPlaneChannels, getYOffset(), kPlaneAlignment) &&
        GLUtils::updateTexture(texU, w / 2, chromaRows, kPlaneChannels, getUOffset(),
                               kPlaneAlignment) &&
        GLUtils::updateTexture(texV, w / 2, chromaRows, kPlaneChannels, getVOffset(),
                               kPlaneAlignment);

    // Without its program, its planes or a target to draw into, the frame cannot be drawn; it
    // then never reaches the caller.
    const std::shared_ptr<Shader> program = getShader(karvex::YUV_TO_RGB);
    bool drawn = false;
    if (firstTarget && planes && program && program->useShader()) {
        bindExact(texY, 0);
        bindLinear(texU, 1);
        bindLinear(texV, 2);
        program->setInt("texY", 0);
        program->setInt("texU", 1);
        program->setInt("texV", 2);
        program->setFloat("chromaScale",
                          static_cast<float>(h) / static_cast<float>(2 * chromaRows));
        drawn = program->render(Shader::skUniformMVP, GLUtils::skIdentityMat4x4);
    }

    // Every pass, and the conversion back, draws the whole of the other texture first.
    ++*ring;
    selectTextureToOverwrite(ring->current());
    // Every pass draws into the ring's other texture, which must be a target as well.
    if (drawn && GLUtils::framebufferComplete()) {
        stage = FrameStage::Loaded;
    }
    ++*ring;
}

bool YuvIORenderer::loadImage(unsigned width, unsigned height,
                              const std::function<bool()>& drawImage) {
    stage = FrameStage::None;
    if (width == 0 || height == 0 || !drawImage) {
        return false;
    }
    if (width != static_cast<unsigned>(this->width) ||
        height != static_cast<unsigned>(this->height)) {
        this->width = static_cast<int>(width);
        this->height = static_cast<int>(height);
        // No YUV frame of this renderer has that scanline: the next one stages anew.
        scanline = 0;
        ImageData().swap(imageBuffer);
    }
    const std::shared_ptr<CycleTextures> ring = getCycleTextures();
    selectTextureToOverwrite(ring->current());
    const bool drawn = GLUtils::framebufferComplete() && drawImage();
    ++*ring;
    selectTextureToOverwrite(ring->current());
    if (drawn && GLUtils::framebufferComplete()) {
        stage = FrameStage::Loaded;
    }
    ++*ring;
    return stage == FrameStage::Loaded;
}

void YuvIORenderer::unloadFromGPU() {
    if (stage != FrameStage::Loaded || !hasFrame()) {
        stage = FrameStage::None;
        return;
    }
    stage = FrameStage::None;
    const std::shared_ptr<CycleTextures> ring = getCycleTextures();
    const std::shared_ptr<Shader> program = getShader(karvex::RGB_TO_YUV);
    if (program && program->useShader()) {
        bindExact(ring->current(), 0);
        program->setInt("texture", 0);
        program->render(Shader::skUniformMVP, GLUtils::skIdentityMat4x4);
        // A target the GPU could not make (a frame larger than its textures) has nothing to
        // read.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            glReadPixels(0, 0, static_cast<GLsizei>(imageBuffer.width()),
                         static_cast<GLsizei>(imageBuffer.height()), GL_RGBA, GL_UNSIGNED_BYTE,
                         imageBuffer.imageData());
            stage = FrameStage::ReadBack;
        }
    }
    // A program still in use would outlive its deletion; the frame leaves none of ours bound.
    glUseProgram(0);
    GLUtils::unbindFbo();
}

void YuvIORenderer::copyToYuvData(void* y, void* uv) {
    if (stage != FrameStage::ReadBack || !hasFrame() || !y || !uv) {
        return;
    }
    const std::shared_ptr<karvex::IYUVCombiner> combiner =
        karvex::YuvConversion::createCombiner(type);
    if (!combiner) {
        return;
    }
    combiner->combine(imageBuffer.imageData(), imageBuffer.stride(), static_cast<unsigned>(width),
                      static_cast<unsigned>(height), static_cast<unsigned>(stride),
                      static_cast<unsigned>(scanline), y, uv);
}

void YuvIORenderer::copyToYuvData(void* data) {
    if (!data) {
        return;
    }
    copyToYuvData(data, getUVAddressFromYUVData(data));
}

void YuvIORenderer::clearCache() {
    if (width == 0 && height == 0) {
        return;
    }
    width = 0;
    height = 0;
    ImageData().swap(imageBuffer);
    stage = FrameStage::None;
    GLUtils::deleteTexture(texY);
    GLUtils::deleteTexture(texU);
    GLUtils::deleteTexture(texV);
    for (Texture& texture : ringTextures) {
        GLUtils::deleteTexture(texture);
    }
    ring.reset();
}
