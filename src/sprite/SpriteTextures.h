#pragma once

// The sprite images compiled into the library, each a compressed bitmap (karvex::ZipReader):
// the zlib stream textures__<name> of textures__<name>_size bytes, which inflates to
// textures__<name>_width x textures__<name>_height RGBA pixels. The sizes are those of the
// committed resources under resources/sprites.

// Five frames of the light streak.
extern const unsigned char* const textures__zor00001;
extern const unsigned int textures__zor00001_size;
extern const int textures__zor00001_width;
extern const int textures__zor00001_height;

extern const unsigned char* const textures__zor00002;
extern const unsigned int textures__zor00002_size;
extern const int textures__zor00002_width;
extern const int textures__zor00002_height;

extern const unsigned char* const textures__zor00003;
extern const unsigned int textures__zor00003_size;
extern const int textures__zor00003_width;
extern const int textures__zor00003_height;

extern const unsigned char* const textures__zor00004;
extern const unsigned int textures__zor00004_size;
extern const int textures__zor00004_width;
extern const int textures__zor00004_height;

extern const unsigned char* const textures__zor00005;
extern const unsigned int textures__zor00005_size;
extern const int textures__zor00005_width;
extern const int textures__zor00005_height;

// The single sprites: a sparkle, a flare, a bokeh disc and a starburst.
extern const unsigned char* const textures__zorbel_01;
extern const unsigned int textures__zorbel_01_size;
extern const int textures__zorbel_01_width;
extern const int textures__zorbel_01_height;

extern const unsigned char* const textures__zorbel_02;
extern const unsigned int textures__zorbel_02_size;
extern const int textures__zorbel_02_width;
extern const int textures__zorbel_02_height;

extern const unsigned char* const textures__zorbel_07;
extern const unsigned int textures__zorbel_07_size;
extern const int textures__zorbel_07_width;
extern const int textures__zorbel_07_height;

extern const unsigned char* const textures__zorbel_08;
extern const unsigned int textures__zorbel_08_size;
extern const int textures__zorbel_08_width;
extern const int textures__zorbel_08_height;
