#pragma once

#include "KarvexRender.h"
#include "gl/Shader.h"
#include "gl/Texture.h"
#include "image/ImageData.h"
#include "yuv/YuvIORenderer.h"

// The frame input and output of YuvIORenderer with the colour conversion and the chroma
// subsampling of the way back done on the GPU. Four consecutive samples of one plane travel in
// one RGBA texel, on the upload and on the read-back, so a frame comes back in 1.5 bytes per
// pixel instead of 4.
//
// The packed addressing is exact when the width is a multiple of 8 and the height is even:
// every plane texel then holds four samples of its row and the quad maps pixels onto texels
// without remainder. Frames of any other size take the per-pixel path of YuvIORenderer.
class YuvFastIORenderer : public YuvIORenderer {
public:
    YuvFastIORenderer() = default;
    // Registers the programs of YuvIORenderer, then YUV4_TO_RGB, RGB_TO_Y4, RGB_TO_U4,
    // RGB_TO_V4 and COPY.
    void makeOnTheFlyResource() override;
    ~YuvFastIORenderer() override;

    void setInputYuvData_Internal(const unsigned char* y, const unsigned char* uv, int width,
                                  int stride, int height, int scanline,
                                  INPUT_YUV_TYPE type) override;
    void loadToGPU() override;
    void unloadFromGPU() override;
    void copyToYuvData(void* y, void* uv) override;
    using YuvIORenderer::copyToYuvData;
    // Also drops the half-size texture; the packed planes keep their memory until the next
    // makeImageBuffer.
    void clearCache() override;
    // Packed sizes get the three packed planes and no staging image; other sizes get the
    // staging image of YuvIORenderer and no planes.
    void makeImageBuffer(unsigned width, unsigned height) override;

protected:
    // A frame of this size travels packed.
    static bool _isPackedSize(int width, int height);
    // A packed frame size is known and its planes exist.
    bool _hasPackedFrame() const;
    // Averages the 2x2 blocks of the frame's RGB image into halfTexture by linear filtering.
    bool _downscaleChroma(Shader& copy, Texture const& image);
    // Packs one plane from `source` into `target` (four samples per texel) and reads it back
    // into `plane`.
    bool _readPlane(Shader& program, Texture const& source, Texture const& target,
                    ImageData& plane);

    Texture halfTexture;
    ImageData planeY;
    ImageData planeU;
    ImageData planeV;
};
