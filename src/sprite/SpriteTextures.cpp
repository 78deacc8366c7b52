/*
 * Defines the data pointer, byte count and pixel size of each embedded sprite image, one macro
 * line per image. The header has to come before them: its extern declarations give these
 * namespace-scope constants the external linkage they would otherwise lack.
 */
#include "sprite/SpriteTextures.h"

#include "base/EmbeddedResource.h"

// The build embeds resources/sprites/<name>.rgba.z as the resource sprite_<name>.
#define KARVEX_SPRITE_TEXTURE(name, width, height)                                                 \
    KARVEX_RESOURCE(sprite_##name);                                                                \
    const unsigned char* const textures__##name = karvex_res_sprite_##name##_begin;                \
    const unsigned int textures__##name##_size =                                                   \
        static_cast<unsigned int>(KARVEX_RESOURCE_SIZE(sprite_##name));                            \
    const int textures__##name##_width = width;                                                    \
    const int textures__##name##_height = height

// Width and height are written by hand and must change with the resource: 574 x 192 RGBA pixels
// inflate to 440832 bytes.
KARVEX_SPRITE_TEXTURE(zor00001, 574, 192);
KARVEX_SPRITE_TEXTURE(zor00002, 574, 192);
KARVEX_SPRITE_TEXTURE(zor00003, 574, 192);
KARVEX_SPRITE_TEXTURE(zor00004, 574, 192);
KARVEX_SPRITE_TEXTURE(zor00005, 574, 192);
KARVEX_SPRITE_TEXTURE(zorbel_01, 130, 130);
KARVEX_SPRITE_TEXTURE(zorbel_02, 130, 130);
KARVEX_SPRITE_TEXTURE(zorbel_07, 117, 117);
KARVEX_SPRITE_TEXTURE(zorbel_08, 117, 117);
