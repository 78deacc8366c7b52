#include "yuv/YuvFastIORenderer.h"

#include "base/Log.h"
#include "gl/CopyProgram.h"
#include "gl/GLUtils.h"
#include "gl/ShaderChunks.h"
#include "gl/ShaderSource.h"
#include "yuv/ChromaLayout.h"
#include "yuv/YuvConversion.h"

#include <GLES3/gl3.h>

#include <memory>

// Every program declares its samplers highp: a lookup returns at its sampler's precision,
// which a fragment program takes as lowp unless told otherwise.

// The planes hold four samples per texel: Y texel X carries the samples of columns 4X to 4X+3,
// U and V texel X those of chroma columns 4X to 4X+3, which cover frame columns 8X to 8X+7.
// Sampled with nearest filtering at the pixel's own coordinate, each texel is picked out whole
// and the pixel's column chooses its component.
constexpr char s_planes4Head[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D texY;
uniform sampler2D texU;
uniform sampler2D texV;
uniform vec2 imageSize;
varying vec4 coord;
)SHADER";

constexpr char s_planes4ToRgb[] = R"SHADER(
vec4 component(float index) {
    return vec4(equal(vec4(index), vec4(0.0, 1.0, 2.0, 3.0)));
}
void main() {
    float x = floor(imageSize.x * coord.x);
    vec4 chroma = component(floor(mod(x, 8.0) / 2.0));
    float y = dot(texture2D(texY, coord.xy), component(mod(x, 4.0)));
    float u = dot(texture2D(texU, coord.xy), chroma);
    float v = dot(texture2D(texV, coord.xy), chroma);
    gl_FragColor = vec4(yuvToRgb(y, u, v), 1.0);
}
)SHADER";

constexpr auto s_yuv4ToRgb = karvex::join(s_planes4Head, karvex::s_colourMatrix, s_planes4ToRgb);

// The packers: output texel X of a row takes input columns 4X to 4X+3 of the same row, each
// through one row of the colour matrix (KV_FACTOR) with its offset (KV_OFFSET). imageSize is
// (input width, input height, output width, output height). The input is read at texel
// centres, so nearest filtering cannot slip to a neighbouring column.
constexpr char s_packerHead[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D texture;
uniform vec4 imageSize;
varying vec4 coord;
)SHADER";

constexpr char s_packerMain[] = R"SHADER(
vec3 rgbAt(float column) {
    return texture2D(texture, vec2((column + 0.5) / imageSize.x, coord.y)).rgb;
}
void main() {
    float c = 4.0 * floor(imageSize.z * coord.x);
    vec4 p = vec4(dot(rgbAt(c), KV_FACTOR), dot(rgbAt(c + 1.0), KV_FACTOR),
                  dot(rgbAt(c + 2.0), KV_FACTOR), dot(rgbAt(c + 3.0), KV_FACTOR));
    gl_FragColor = clamp(p + KV_OFFSET, 0.0, 1.0);
}
)SHADER";

constexpr auto s_rgbToY4 =
    karvex::join(s_packerHead, karvex::s_colourMatrix,
                 "#define KV_FACTOR kYFactor\n#define KV_OFFSET 0.0\n", s_packerMain);
constexpr auto s_rgbToU4 =
    karvex::join(s_packerHead, karvex::s_colourMatrix,
                 "#define KV_FACTOR kUFactor\n#define KV_OFFSET 0.5\n", s_packerMain);
constexpr auto s_rgbToV4 =
    karvex::join(s_packerHead, karvex::s_colourMatrix,
                 "#define KV_FACTOR kVFactor\n#define KV_OFFSET 0.5\n", s_packerMain);

namespace {

constexpr unsigned kTexelChannels = 4;
constexpr int kTexelAlignment = 4;
constexpr unsigned kSamplesPerTexel = 4;
// A chroma texel spans this many frame columns.
constexpr int kPixelsPerChromaTexel = 2 * static_cast<int>(kSamplesPerTexel);

struct PackedProgram {
    karvex::ShaderNames slot;
    const char* source;
};

// In the order of registration.
const PackedProgram kPackedPrograms[] = {
    {karvex::YUV4_TO_RGB, s_yuv4ToRgb.data()},
    {karvex::RGB_TO_Y4, s_rgbToY4.data()},
    {karvex::RGB_TO_U4, s_rgbToU4.data()},
    {karvex::RGB_TO_V4, s_rgbToV4.data()},
    {karvex::COPY, s_copy},
};

unsigned texelsFor(unsigned samples) {
    return (samples + kSamplesPerTexel - 1) / kSamplesPerTexel;
}

bool bindNearest(Texture const& tex, unsigned unit) {
    return GLUtils::bind(tex, unit, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
}

} // namespace

void YuvFastIORenderer::makeOnTheFlyResource() {
    YuvIORenderer::makeOnTheFlyResource();
    for (const PackedProgram& program : kPackedPrograms) {
        if (!getShader(program.slot)) {
            addShader(program.slot, Shader::Make(program.source));
        }
    }
}

YuvFastIORenderer::~YuvFastIORenderer() {
    GLUtils::deleteTexture(halfTexture);
}

bool YuvFastIORenderer::_isPackedSize(int width, int height) {
    return width > 0 && height > 0 && width % kPixelsPerChromaTexel == 0 && height % 2 == 0;
}

bool YuvFastIORenderer::_hasPackedFrame() const {
    return _isPackedSize(width, height) && planeY.imageData() && planeU.imageData() &&
           planeV.imageData();
}

void YuvFastIORenderer::makeImageBuffer(unsigned width, unsigned height) {
    if (!_isPackedSize(static_cast<int>(width), static_cast<int>(height))) {
        ImageData().swap(planeY);
        ImageData().swap(planeU);
        ImageData().swap(planeV);
        YuvIORenderer::makeImageBuffer(width, height);
        return;
    }
    ImageData().swap(imageBuffer);
    ImageData y(texelsFor(width), height, kTexelChannels, true);
    ImageData u(texelsFor(width / 2), height / 2, kTexelChannels, true);
    ImageData v(texelsFor(width / 2), height / 2, kTexelChannels, true);
    planeY.swap(y);
    planeU.swap(u);
    planeV.swap(v);
    stage = FrameStage::None;
}

void YuvFastIORenderer::setInputYuvData_Internal(const unsigned char* y, const unsigned char* uv,
                                                 int width, int stride, int height, int scanline,
                                                 INPUT_YUV_TYPE type) {
    // Other sizes take the per-pixel path; so does what no frame can have, which the base
    // refuses with its log line before it touches anything.
    if (!_isPackedSize(width, height) || stride < width || scanline < height || !y || !uv) {
        YuvIORenderer::setInputYuvData_Internal(y, uv, width, stride, height, scanline, type);
        return;
    }
    if (!isCompatible(static_cast<unsigned>(width), static_cast<unsigned>(height), type)) {
        this->scanline = scanline;
        this->width = width;
        this->height = height;
        makeImageBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
    this->stride = stride;
    this->type = type;
    const std::shared_ptr<karvex::IYUVExtractor> extractor =
        karvex::YuvConversion::createExtractor(type);
    if (!extractor || !_hasPackedFrame()) {
        return;
    }
    const unsigned w = static_cast<unsigned>(width);
    const unsigned h = static_cast<unsigned>(height);
    extractor->extract(y, uv, w, h, static_cast<unsigned>(stride), static_cast<unsigned>(scanline),
                       planeY.imageData(), planeY.stride(), planeU.imageData(), planeU.stride(),
                       planeV.imageData(), planeV.stride());
    const unsigned extracted = karvex::chroma::extractedRows(type, h);
    for (ImageData* plane : {&planeU, &planeV}) {
        karvex::chroma::fillMissingRows(plane->imageData(), plane->stride(), w / 2, extracted,
                                        h / 2);
    }
}

void YuvFastIORenderer::loadToGPU() {
    if (!_isPackedSize(width, height)) {
        GLUtils::deleteTexture(halfTexture);
        YuvIORenderer::loadToGPU();
        return;
    }
    stage = FrameStage::None;
    if (!_hasPackedFrame()) {
        return;
    }
    const std::shared_ptr<CycleTextures> ring = getCycleTextures();
    selectTextureToFBO(ring->current(), true);

    const unsigned halfWidth = static_cast<unsigned>(width) / 2;
    const unsigned halfHeight = static_cast<unsigned>(height) / 2;
    if (halfTexture.id != 0 &&
        (halfTexture.width != halfWidth || halfTexture.height != halfHeight)) {
        GLUtils::deleteTexture(halfTexture);
        GLUtils::deleteTexture(texY);
        GLUtils::deleteTexture(texU);
        GLUtils::deleteTexture(texV);
    }
    if (halfTexture.id == 0) {
        GLUtils::updateTexture(halfTexture, halfWidth, halfHeight, kTexelChannels, nullptr,
                               kTexelAlignment);
    }
    GLUtils::updateTexture(texY, planeY.width(), planeY.height(), kTexelChannels,
                           planeY.imageData(), kTexelAlignment);
    GLUtils::updateTexture(texU, planeU.width(), planeU.height(), kTexelChannels,
                           planeU.imageData(), kTexelAlignment);
    GLUtils::updateTexture(texV, planeV.width(), planeV.height(), kTexelChannels,
                           planeV.imageData(), kTexelAlignment);

    // Without its program the frame cannot be drawn; it then never reaches the caller.
    const std::shared_ptr<Shader> program = getShader(karvex::YUV4_TO_RGB);
    if (program && program->useShader()) {
        bindNearest(texY, 0);
        bindNearest(texU, 1);
        bindNearest(texV, 2);
        program->setInt("texY", 0);
        program->setInt("texU", 1);
        program->setInt("texV", 2);
        program->setVec2("imageSize", static_cast<float>(ring->current().width),
                         static_cast<float>(ring->current().height));
        program->render(Shader::skUniformMVP, GLUtils::skIdentityMat4x4);
        stage = FrameStage::Loaded;
    }

    ++*ring;
    selectTextureToFBO(ring->current(), true);
    ++*ring;
}

bool YuvFastIORenderer::_downscaleChroma(Shader& copy, Texture const& image) {
    selectTextureToFBO(halfTexture, true);
    if (!GLUtils::framebufferComplete() || !copy.useShader()) {
        return false;
    }
    // Each half-size pixel centre lies on the corner of four frame pixels.
    GLUtils::bind(image, 0, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    copy.setInt("texture", 0);
    copy.render(Shader::skUniformMVP, GLUtils::skIdentityMat4x4);
    return true;
}

bool YuvFastIORenderer::_readPlane(Shader& program, Texture const& source, Texture const& target,
                                   ImageData& plane) {
    selectTextureToFBO(target, true);
    // A target the GPU could not make (a frame larger than its textures) has nothing to read.
    if (!GLUtils::framebufferComplete() || !program.useShader()) {
        return false;
    }
    bindNearest(source, 0);
    program.setInt("texture", 0);
    program.setVec4("imageSize", static_cast<float>(source.width),
                    static_cast<float>(source.height), static_cast<float>(target.width),
                    static_cast<float>(target.height));
    program.render(Shader::skUniformMVP, GLUtils::skIdentityMat4x4);
    glPixelStorei(GL_PACK_ALIGNMENT, kTexelAlignment);
    glReadPixels(0, 0, static_cast<GLsizei>(plane.width()), static_cast<GLsizei>(plane.height()),
                 GL_RGBA, GL_UNSIGNED_BYTE, plane.imageData());
    return checkGLError(true);
}

void YuvFastIORenderer::unloadFromGPU() {
    if (!_isPackedSize(width, height)) {
        YuvIORenderer::unloadFromGPU();
        return;
    }
    if (stage != FrameStage::Loaded || !_hasPackedFrame()) {
        stage = FrameStage::None;
        return;
    }
    stage = FrameStage::None;
    const std::shared_ptr<CycleTextures> ring = getCycleTextures();
    const std::shared_ptr<Shader> copy = getShader(karvex::COPY);
    const std::shared_ptr<Shader> toY = getShader(karvex::RGB_TO_Y4);
    const std::shared_ptr<Shader> toU = getShader(karvex::RGB_TO_U4);
    const std::shared_ptr<Shader> toV = getShader(karvex::RGB_TO_V4);
    // The caller's frame is written only when all three planes came back.
    if (copy && toY && toU && toV && _downscaleChroma(*copy, ring->current()) &&
        _readPlane(*toY, ring->current(), texY, planeY) &&
        _readPlane(*toU, halfTexture, texU, planeU) &&
        _readPlane(*toV, halfTexture, texV, planeV)) {
        stage = FrameStage::ReadBack;
    }
    GLUtils::unbindFbo();
}

void YuvFastIORenderer::copyToYuvData(void* y, void* uv) {
    if (!_isPackedSize(width, height)) {
        YuvIORenderer::copyToYuvData(y, uv);
        return;
    }
    if (stage != FrameStage::ReadBack || !_hasPackedFrame() || !y || !uv) {
        return;
    }
    const std::shared_ptr<karvex::IYUVCombiner2> combiner =
        karvex::YuvConversion::createCombiner2(type);
    if (!combiner) {
        return;
    }
    combiner->combine(planeY.imageData(), planeY.stride(), planeU.imageData(), planeU.stride(),
                      planeV.imageData(), planeV.stride(), static_cast<unsigned>(width),
                      static_cast<unsigned>(height), static_cast<unsigned>(stride),
                      static_cast<unsigned>(scanline), y, uv);
}

void YuvFastIORenderer::clearCache() {
    YuvIORenderer::clearCache();
    GLUtils::deleteTexture(halfTexture);
}
