#pragma once

#include "gl/Texture.h"

// Texture and framebuffer helpers acting on the current GL context. Textures are 2D with
// unsigned byte texels of 1 (GL_R8), 3 (GL_RGB8) or 4 (GL_RGBA8) channels.
class GLUtils {
public:
    // Matrices in column-major storage, as glUniformMatrix*fv takes them untransposed.
    static constexpr float skIdentityMat4x4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static constexpr float skIdentityMat3x3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // (x, y) -> (y, -x)
    static constexpr float skCCW90Mat4x4[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // (x, y) -> (-x, -y)
    static constexpr float skCCW180Mat4x4[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // (x, y) -> (-y, x)
    static constexpr float skCCW270Mat4x4[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // (x, y) -> (x, -y)
    static constexpr float skIdentityFlipYMatrix4x4[16] = {1, 0, 0, 0, 0, -1, 0, 0,
                                                           0, 0, 1, 0, 0, 0,  0, 1};

    // Generates a new name into tex.id (any name it held is overwritten, not deleted), binds
    // it on unit 0 with linear filtering and edge clamping, and allocates level 0 from
    // `pixels` (uninitialised storage when null). An alignment below 1 means 4. Success is
    // judged by these calls alone (errors left by earlier calls are logged first); on
    // failure the name is deleted, tex.id is 0 and the record keeps its old size.
    static bool createTexture(Texture& tex, unsigned width, unsigned height, unsigned channels,
                              const void* pixels, int alignment);
    // Re-specifies level 0 of the texture bound to GL_TEXTURE_2D of the active unit at the
    // record's size.
    static bool updateTexture(Texture const& tex, unsigned channels, const void* pixels,
                              int alignment);
    // Re-specifies the texture in place while its size stays the same; otherwise deletes it
    // and creates one of the new size.
    static bool updateTexture(Texture& tex, unsigned width, unsigned height, unsigned channels,
                              const void* pixels, int alignment);
    // Deletes the texture and sets tex.id to 0; the size stays in the record.
    static void deleteTexture(Texture& tex);

    // Binds to GL_TEXTURE0 + unit and sets the filters and wraps; false for name 0.
    static bool bind(Texture const& tex, unsigned unit, int minFilter, int magFilter, int wrapS,
                     int wrapT);
    static bool bind(int name, unsigned unit, int minFilter, int magFilter, int wrapS, int wrapT);

    static unsigned createFBO();
    static void deleteFBO(unsigned& fbo);
    // Makes the texture the framebuffer's colour attachment (optionally cleared to opaque
    // black) and the viewport its size. Completeness is not queried.
    static bool selectTextureToFBO(unsigned fbo, Texture const& tex, bool clear);
    // Tells the driver that the bound framebuffer's colour need not be kept, for a target the
    // next draw writes entirely: cheaper than clearing it.
    static void invalidateColour();
    static void unbindFbo();
    // Whether the bound framebuffer can be drawn into and read from.
    static bool framebufferComplete();
};
