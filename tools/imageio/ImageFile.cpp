/*
 * Converts between PNG or JPEG bytes and 8-bit RGB images through libpng and libjpeg. Each decode
 * or encode method keeps a job on its own stack, passes it to a run function that holds the setjmp
 * point, then frees the library objects and turns the job's message into the error text. Library
 * errors arrive as a jump and failed vector allocations as bad_alloc, and both end in the same
 * clean-up. Decoders fill a local image that reaches the caller only on success. File access is
 * left to FileBytes.
 */
#include "imageio/ImageFile.h"

#include "imageio/FileBytes.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <png.h>

namespace karvex::tools {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint8_t kJpegSignature[3] = {0xff, 0xd8, 0xff};
constexpr int kRgbChannels = 3;
constexpr png_uint_32 kMaxSide = 1u << 16;
constexpr size_t kMessageSize = 256;

// A side of zero also counts as too large. The limits themselves are allowed: 65536 x 4096 is
// exactly skMaxPixels and passes, while 65536 x 4097 is refused.
bool tooLarge(size_t width, size_t height) {
    return width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
           width * height > ImageFile::skMaxPixels;
}

// libpng reports errors through a callback that must not return: it copies the message and
// jumps back to the setjmp of the decode or encode step. Everything that step touches lives in
// the job, outside the jumping frames, so nothing is left half-destroyed.
struct PngReadJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t offset = 0;
    RgbImage* image = nullptr;
    std::vector<png_bytep> rows;
    char message[kMessageSize] = "";
};

struct PngWriteJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const RgbImage* image = nullptr;
    std::vector<uint8_t>* out = nullptr;
    std::vector<png_bytep> rows;
    char message[kMessageSize] = "";
};

// The error pointer is the job given when the libpng struct was created, so Job must be that job's
// type. A message longer than the buffer is cut.
template <typename Job> void pngError(png_structp png, png_const_charp message) {
    auto* job = static_cast<Job*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof(job->message), "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped, so a file that libpng can still read decodes without a message.
void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, size_t length) {
    auto* job = static_cast<PngReadJob*>(png_get_io_ptr(png));
    // offset never passes size, so the subtraction cannot wrap. With size 100 and offset 96, a
    // request for 4 bytes succeeds and one for 5 fails.
    if (length > job->size - job->offset) {
        png_error(png, "file is truncated");
    }
    std::memcpy(out, job->data + job->offset, length);
    job->offset += length;
}

void pngWrite(png_structp png, png_bytep data, size_t length) {
    auto* job = static_cast<PngWriteJob*>(png_get_io_ptr(png));
    // The exception must not travel through libpng's C frames, and png_error must not jump out of
    // an active handler. The failure is therefore kept in a flag and raised after the handler has
    // ended.
    bool failed = false;
    try {
        job->out->insert(job->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (failed) {
        png_error(png, "out of memory");
    }
}

// pngWrite appends straight to the vector, so nothing waits to be flushed. Passing null instead
// would make libpng use its own stdio flush.
void pngFlush(png_structp) {}

// Needs png and info already created. The conversions are only requested at first;
// png_read_update_info then settles the row layout, and the pixel memory is sized after that. A
// bad_alloc from the resizes passes on to decodePng.
bool runPngDecode(PngReadJob& job) {
    // The jump target must exist before any call that can fail, because libpng aborts the process
    // when it has nowhere to jump.
    if (setjmp(png_jmpbuf(job.png))) {
        return false;
    }
    png_set_read_fn(job.png, &job, pngRead);
    // With these limits png_read_info itself rejects a side above kMaxSide; tooLarge adds the
    // limit on the pixel count.
    png_set_user_limits(job.png, kMaxSide, kMaxSide);
    png_read_info(job.png, job.info);

    const png_uint_32 width = png_get_image_width(job.png, job.info);
    const png_uint_32 height = png_get_image_height(job.png, job.info);
    if (tooLarge(width, height)) {
        png_error(job.png, "image is too large");
    }
    const int colorType = png_get_color_type(job.png, job.info);
    const int bitDepth = png_get_bit_depth(job.png, job.info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(job.png);
    }
    // A palette file has colour type 3, which includes the colour bit (3 & 2 = 2), so only grey
    // (0) and grey with alpha (4) enter here.
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
        // Samples below 8 bits are packed several to a byte. Expanding gives each its own byte and
        // scales it, so a 1-bit 1 becomes 255.
        if (bitDepth < 8) {
            png_set_expand_gray_1_2_4_to_8(job.png);
        }
        png_set_gray_to_rgb(job.png);
    }
    if (bitDepth == 16) {
        png_set_scale_16(job.png);
    }
    // Expanding a palette or low-depth grey also turns a transparency chunk into alpha.
    if ((colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(job.png, job.info, PNG_INFO_tRNS)) {
        png_set_strip_alpha(job.png);
    }
    // Lets png_read_image merge the passes of an interlaced file into full rows. It has to be
    // requested before png_read_update_info.
    png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    // libpng writes this many bytes through each row pointer, so a larger value would run into the
    // next row or past the buffer. A width of 10 must give 30.
    if (png_get_rowbytes(job.png, job.info) != size_t(width) * kRgbChannels) {
        png_error(job.png, "unexpected pixel layout after conversion");
    }

    RgbImage& image = *job.image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(size_t(width) * height * kRgbChannels);
    job.rows.resize(height);
    // png_read_image takes all row pointers at once. They point into image.pixels, which must not
    // be resized until reading has ended.
    for (png_uint_32 y = 0; y < height; ++y) {
        job.rows[y] = image.pixels.data() + size_t(y) * width * kRgbChannels;
    }
    png_read_image(job.png, job.rows.data());
    // Reads on to the end chunk, so a file cut off after its last pixel row fails too.
    png_read_end(job.png, nullptr);
    return true;
}

// Relies on the checks in encodePng: the row pointers assume that pixels holds width * height * 3
// bytes. The encoded bytes reach job.out through pngWrite while libpng works.
bool runPngEncode(PngWriteJob& job) {
    if (setjmp(png_jmpbuf(job.png))) {
        return false;
    }
    const RgbImage& image = *job.image;
    png_set_write_fn(job.png, &job, pngWrite, pngFlush);
    png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(job.png, job.info);
    job.rows.resize(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        // libpng takes non-const row pointers but only reads them when writing.
        job.rows[y] = const_cast<png_bytep>(image.pixels.data()) +
                      size_t(y) * size_t(image.width) * kRgbChannels;
    }
    png_write_image(job.png, job.rows.data());
    png_write_end(job.png, nullptr);
    return true;
}

// libjpeg's error manager, extended with the jump target. Warnings about corrupt or missing
// data (a truncated file is completed with grey by the library) are treated as errors.
struct JpegErrors {
    // Must stay the first member, because jpegErrorExit casts libjpeg's pointer to the manager
    // back to JpegErrors.
    jpeg_error_mgr manager;
    jmp_buf jump;
    // format_message gets no buffer size, so this must hold at least JMSG_LENGTH_MAX characters.
    char message[JMSG_LENGTH_MAX];
};

struct JpegReadJob {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    const uint8_t* data = nullptr;
    size_t size = 0;
    RgbImage* image = nullptr;
    // Tells decodeJpeg whether info may be destroyed. As a field of the job and not a local of
    // runJpegDecode, it keeps its value across the jump.
    bool created = false;
};

// Takes the place of libjpeg's default handler, which prints the message and ends the process.
void jpegErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void jpegEmitMessage(j_common_ptr info, int level) {
    // libjpeg passes -1 for a warning and 0 or more for trace messages, which are dropped.
    if (level < 0) {
        jpegErrorExit(info);
    }
}

bool runJpegDecode(JpegReadJob& job) {
    // jpeg_std_error fills in the whole manager, so the two callbacks must be set after it. The
    // jump target follows before jpeg_create_decompress, which can already fail.
    job.info.err = jpeg_std_error(&job.errors.manager);
    job.errors.manager.error_exit = jpegErrorExit;
    job.errors.manager.emit_message = jpegEmitMessage;
    if (setjmp(job.errors.jump)) {
        return false;
    }
    jpeg_create_decompress(&job.info);
    job.created = true;
    jpeg_mem_src(&job.info, job.data, static_cast<unsigned long>(job.size));
    jpeg_read_header(&job.info, TRUE);
    // libjpeg has no conversion from these colour spaces to RGB. Nothing jumps here, so the
    // message is written directly and decodeJpeg does the clean-up.
    if (job.info.jpeg_color_space == JCS_CMYK || job.info.jpeg_color_space == JCS_YCCK) {
        std::snprintf(job.errors.message, sizeof(job.errors.message),
                      "CMYK images are not supported");
        return false;
    }
    if (tooLarge(job.info.image_width, job.info.image_height)) {
        std::snprintf(job.errors.message, sizeof(job.errors.message), "image is too large");
        return false;
    }
    // Must come after jpeg_read_header, which picks a default, and before jpeg_start_decompress,
    // which fixes the conversion. Grey files get three equal channels.
    job.info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&job.info);
    if (job.info.output_components != kRgbChannels) {
        std::snprintf(job.errors.message, sizeof(job.errors.message),
                      "unexpected colour conversion");
        return false;
    }

    RgbImage& image = *job.image;
    // No scaling is requested, so the output size is the image size that passed tooLarge.
    image.width = static_cast<int>(job.info.output_width);
    image.height = static_cast<int>(job.info.output_height);
    image.pixels.resize(size_t(image.width) * size_t(image.height) * kRgbChannels);
    // jpeg_read_scanlines advances output_scanline, which serves as loop counter and row index. In
    // an image 100 pixels wide, row 2 starts at byte 600.
    while (job.info.output_scanline < job.info.output_height) {
        JSAMPROW row = image.pixels.data() +
                       size_t(job.info.output_scanline) * size_t(image.width) * kRgbChannels;
        jpeg_read_scanlines(&job.info, &row, 1);
    }
    // Reads on to the end marker. If the data stops earlier, libjpeg warns and jpegEmitMessage
    // makes that a failure.
    jpeg_finish_decompress(&job.info);
    return true;
}

constexpr int kJpegQuality = 90;

struct JpegWriteJob {
    jpeg_compress_struct info{};
    JpegErrors errors{};
    const RgbImage* image = nullptr;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool created = false;
};

bool runJpegEncode(JpegWriteJob& job) {
    job.info.err = jpeg_std_error(&job.errors.manager);
    job.errors.manager.error_exit = jpegErrorExit;
    job.errors.manager.emit_message = jpegEmitMessage;
    if (setjmp(job.errors.jump)) {
        return false;
    }
    jpeg_create_compress(&job.info);
    job.created = true;
    jpeg_mem_dest(&job.info, &job.buffer, &job.size);
    const RgbImage& image = *job.image;
    job.info.image_width = static_cast<JDIMENSION>(image.width);
    job.info.image_height = static_cast<JDIMENSION>(image.height);
    job.info.input_components = kRgbChannels;
    job.info.in_color_space = JCS_RGB;
    // Chooses the file's colour space from in_color_space, which must be set by now. It also
    // resets the quality, so jpeg_set_quality has to follow.
    jpeg_set_defaults(&job.info);
    jpeg_set_quality(&job.info, kJpegQuality, TRUE);
    jpeg_start_compress(&job.info, TRUE);
    // next_scanline is advanced by jpeg_write_scanlines, so the loop has no counter of its own.
    while (job.info.next_scanline < job.info.image_height) {
        // libjpeg takes rows as non-const pointers but only reads them.
        JSAMPROW row =
            const_cast<JSAMPROW>(image.pixels.data() + size_t(job.info.next_scanline) *
                                                           size_t(image.width) * kRgbChannels);
        jpeg_write_scanlines(&job.info, &row, 1);
    }
    jpeg_finish_compress(&job.info);
    return true;
}

} // namespace

// The size is tested before the bytes are compared, so null, empty or short input gives false
// without reading past the end.
bool ImageFile::isPng(const uint8_t* data, size_t size) {
    return data && size >= sizeof(kPngSignature) &&
           std::memcmp(data, kPngSignature, sizeof(kPngSignature)) == 0;
}

bool ImageFile::isJpeg(const uint8_t* data, size_t size) {
    return data && size >= sizeof(kJpegSignature) &&
           std::memcmp(data, kJpegSignature, sizeof(kJpegSignature)) == 0;
}

bool ImageFile::read(const std::string& path, RgbImage& image, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!FileBytes::read(path, bytes, error)) {
        return false;
    }
    if (!decode(bytes.data(), bytes.size(), image, error)) {
        // Messages from decode start with the format, so the path is put in front, as in "a.png:
        // PNG: file is truncated". Those from FileBytes::read name the path already.
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool ImageFile::decode(const uint8_t* data, size_t size, RgbImage& image, std::string& error) {
    // The content alone picks the decoder; the file name plays no part.
    if (isPng(data, size)) {
        return decodePng(data, size, image, error);
    }
    if (isJpeg(data, size)) {
        return decodeJpeg(data, size, image, error);
    }
    error = "neither a PNG nor a JPEG file";
    return false;
}

bool ImageFile::decodePng(const uint8_t* data, size_t size, RgbImage& image, std::string& error) {
    if (!isPng(data, size)) {
        error = "PNG: not a PNG file";
        return false;
    }
    RgbImage decoded;
    PngReadJob job;
    job.data = data;
    job.size = size;
    job.image = &decoded;
    // libpng keeps the address of job for its callbacks, so job must stay in place until the
    // struct is destroyed.
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, pngError<PngReadJob>, pngWarning);
    if (job.png) {
        job.info = png_create_info_struct(job.png);
    }
    bool ok = false;
    if (job.info) {
        // The vector resizes in runPngDecode throw with no libpng frame in between, so catching
        // here is enough.
        try {
            ok = runPngDecode(job);
        } catch (const std::bad_alloc&) {
            std::snprintf(job.message, sizeof(job.message), "out of memory");
        }
    } else {
        std::snprintf(job.message, sizeof(job.message), "out of memory");
    }
    // Runs after success and failure alike. libpng accepts null pointers here, so a creation that
    // failed halfway needs no separate path.
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    if (!ok) {
        error = std::string("PNG: ") + job.message;
        return false;
    }
    image = std::move(decoded);
    return true;
}

// Tests no signature, unlike decodePng: libjpeg itself rejects data that lacks the JPEG start
// marker.
bool ImageFile::decodeJpeg(const uint8_t* data, size_t size, RgbImage& image, std::string& error) {
    RgbImage decoded;
    JpegReadJob job;
    job.data = data;
    job.size = size;
    job.image = &decoded;
    bool ok = false;
    try {
        ok = runJpegDecode(job);
    } catch (const std::bad_alloc&) {
        std::snprintf(job.errors.message, sizeof(job.errors.message), "out of memory");
    }
    if (job.created) {
        jpeg_destroy_decompress(&job.info);
    }
    if (!ok) {
        error = std::string("JPEG: ") + job.errors.message;
        return false;
    }
    image = std::move(decoded);
    return true;
}

bool ImageFile::encodePng(const RgbImage& image, std::vector<uint8_t>& png, std::string& error) {
    // The encoder computes row addresses from the sides alone, so the pixel vector must match
    // exactly: a 4 x 2 image needs 24 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        tooLarge(size_t(image.width), size_t(image.height)) ||
        image.pixels.size() != size_t(image.width) * size_t(image.height) * kRgbChannels) {
        error = "PNG: the image has no pixels, is too large or its pixel count does not match "
                "its size";
        return false;
    }
    std::vector<uint8_t> encoded;
    PngWriteJob job;
    job.image = &image;
    job.out = &encoded;
    job.png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, pngError<PngWriteJob>, pngWarning);
    if (job.png) {
        job.info = png_create_info_struct(job.png);
    }
    bool ok = false;
    if (job.info) {
        try {
            ok = runPngEncode(job);
        } catch (const std::bad_alloc&) {
            std::snprintf(job.message, sizeof(job.message), "out of memory");
        }
    } else {
        std::snprintf(job.message, sizeof(job.message), "out of memory");
    }
    png_destroy_write_struct(&job.png, &job.info);
    if (!ok) {
        error = std::string("PNG: ") + job.message;
        return false;
    }
    // The caller's vector is replaced only after success; until then the bytes collect in encoded.
    png = std::move(encoded);
    return true;
}

bool ImageFile::encodeJpeg(const RgbImage& image, std::vector<uint8_t>& jpeg, std::string& error) {
    if (image.width <= 0 || image.height <= 0 ||
        tooLarge(size_t(image.width), size_t(image.height)) ||
        image.pixels.size() != size_t(image.width) * size_t(image.height) * kRgbChannels) {
        error = "JPEG: the image has no pixels, is too large or its pixel count does not match "
                "its size";
        return false;
    }
    JpegWriteJob job;
    job.image = &image;
    bool ok = false;
    try {
        ok = runJpegEncode(job);
    } catch (const std::bad_alloc&) {
        std::snprintf(job.errors.message, sizeof(job.errors.message), "out of memory");
    }
    if (job.created) {
        jpeg_destroy_compress(&job.info);
    }
    if (job.buffer) {
        jpeg.assign(job.buffer, job.buffer + (ok ? job.size : 0));
        std::free(job.buffer);
    }
    if (!ok) {
        error = std::string("JPEG: ") + job.errors.message;
        return false;
    }
    return true;
}

// The image is encoded completely in memory before path is touched, so an encoding failure leaves
// an existing file as it was.
bool ImageFile::writePng(const std::string& path, const RgbImage& image, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!encodePng(image, bytes, error)) {
        return false;
    }
    return FileBytes::write(path, bytes, error);
}

} // namespace karvex::tools
