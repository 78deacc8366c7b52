#pragma once

#include "KarvexRender.h"
#include "gl/CombineShaderRenderer.h"
#include "gl/CycleTextures.h"
#include "gl/Texture.h"
#include "image/ImageData.h"

#include <functional>
#include <memory>

// Carries a camera frame of the effect road onto the GPU as an RGB image and back into the
// caller's YUV buffer. A frame goes through four calls: setInputYuvData stages the caller's
// planes, loadToGPU makes the RGB image in the ring, the passes run, unloadFromGPU reads the
// converted image back and copyToYuvData writes it into the caller's layout.
class YuvIORenderer : public CombineShaderRenderer {
public:
    YuvIORenderer() = default;
    // Registers YUV_TO_RGB and RGB_TO_YUV.
    void makeOnTheFlyResource() override;
    ~YuvIORenderer() override;

    // Note the order of the arguments. A new width, height or scanline makes a new staging
    // image; a geometry the renderer cannot hold is refused and leaves it without a frame.
    virtual void setInputYuvDataSize(int width, int stride, int height, int scanline);
    virtual void setInputYuvData_Internal(const unsigned char* y, const unsigned char* uv,
                                          int width, int stride, int height, int scanline,
                                          INPUT_YUV_TYPE type);
    virtual void loadToGPU();
    // A frame that comes as an RGB image instead of the staged planes: the ring becomes width
    // x height (the staging image is dropped when the size changes, and the next YUV frame
    // makes it again) and `drawImage` draws into its first texture, which the framebuffer
    // targets over the viewport. True when the frame is loaded, as after loadToGPU.
    bool loadImage(unsigned width, unsigned height, const std::function<bool()>& drawImage);
    virtual void unloadFromGPU();
    virtual void copyToYuvData(void* y, void* uv);
    // Frees the frame-size resources and sets the frame size to 0 x 0; programs, the
    // framebuffer object and the stride are kept.
    virtual void clearCache();
    virtual void makeImageBuffer(unsigned width, unsigned height);

    // Compares the size only, not the layout.
    bool isCompatible(unsigned width, unsigned height, INPUT_YUV_TYPE type) const;

    // One-buffer frame of the stored geometry.
    void setInputYuvData(const unsigned char* data, INPUT_YUV_TYPE type);
    void setInputYuvData(const unsigned char* data, int width, int stride, int height, int scanline,
                         INPUT_YUV_TYPE type);
    // Separate Y and chroma buffers of the stored geometry.
    void setInputYuvData(const unsigned char* y, const unsigned char* uv, INPUT_YUV_TYPE type);

    // The staged planes, tightly packed in the staging image: Y, then U, then V.
    unsigned char* getYOffset();
    unsigned char* getUOffset();
    unsigned char* getVOffset();
    unsigned char* getUVAddressFromYUVData(void* data) const;

    // The ring of two RGBA render targets of the frame size, rebuilt when the size changes.
    std::shared_ptr<CycleTextures> getCycleTextures(unsigned width, unsigned height);
    std::shared_ptr<CycleTextures> getCycleTextures();
    // Attaches the texture to the renderer's one framebuffer object, made on first use.
    bool selectTextureToFBO(Texture const& tex, bool clear);
    // Makes the texture the target of a draw that writes every texel; what it held is
    // invalidated, not cleared.
    bool selectTextureToOverwrite(Texture const& tex);

    void copyToYuvData(void* data);

protected:
    // How far the frame in flight has got; the caller's buffer is written only from a
    // read-back of a frame that was drawn.
    enum class FrameStage { None, Loaded, ReadBack };

    // A frame size is known and its staging image exists.
    bool hasFrame() const;

    int stride = 0;
    int scanline = 0;
    int width = 0;
    int height = 0;
    INPUT_YUV_TYPE type = NV21;
    Texture texY;
    Texture texU;
    Texture texV;
    Texture ringTextures[2];
    std::shared_ptr<CycleTextures> ring;
    unsigned fbo = 0;
    ImageData imageBuffer;
    FrameStage stage = FrameStage::None;
};
