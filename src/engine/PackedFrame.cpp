/*
 * Moves a YUV frame into one RGBA texture and back, four bytes to a texel, with the chroma rows
 * placed after the Y rows. The upload picks a route for each plane: straight from the frame's
 * memory, through a copy with padded rows, or, for chroma that is not in interleaved pairs,
 * through an interleaved copy. That choice, the pointers and the staging blocks stay in the
 * object, and the read-back follows them, so it must come after the upload, with the same layout
 * and the frame's memory still valid. The caller binds the texture for the upload and the
 * framebuffer for the read-back.
 */
#include "engine/PackedFrame.h"

#include "base/Log.h"
#include "yuv/ChromaLayout.h"

#include <GLES3/gl3.h>

#include <cstring>

namespace {

constexpr int kTexelBytes = 4;
constexpr size_t kLumaSampleBytes = 1;
constexpr size_t kChromaSampleBytes = 2;

// The rows the GPU reads for `rows` frame rows: whole 2 x 2 pixel blocks of whole texture rows,
// so that every chroma row it draws has its two Y rows.
int gpuRowsFor(int rows, const PackedLayout& layout) {
    // With fold 2 the block is 4 rows, so 1082 frame rows become 1084; with fold 1, 1081 become
    // 1082.
    const int block = 2 * layout.fold;
    return (rows + block - 1) / block * block;
}

// Frame rows of one phase among the first `count`: frame row r lies at texel column
// (r % fold) * rowTexels of texture row r / fold.
int rowsOfPhase(int count, int phase, int fold) {
    // Five rows at fold 2 give three of phase 0 (rows 0, 2, 4) and two of phase 1 (rows 1, 3).
    return count > phase ? (count - phase + fold - 1) / fold : 0;
}

// The row length in texels of uploads and read-backs of rows `pitch` bytes apart.
GLint rowLength(size_t pitch, const PackedLayout& layout) {
    // Consecutive rows of one phase lie fold * pitch bytes apart: a pitch of 1920 at fold 2 gives
    // 960 texels. The division is exact because pitches that are not a multiple of 4 take the copy
    // route.
    return static_cast<GLint>(pitch * static_cast<size_t>(layout.fold) / kTexelBytes);
}

// Copies `count` rows of the frame into staged rows of `rowBytes` bytes. The bytes beside the
// frame's repeat its last sample, so that they hold nothing of an earlier frame, and the
// chroma pair of an odd last column averages the Y of its one pixel.
void stageRows(const uint8_t* src, size_t pitch, size_t bytes, size_t sampleBytes, int count,
               uint8_t* dst, size_t rowBytes) {
    for (int r = 0; r < count; ++r) {
        uint8_t* row = dst + static_cast<size_t>(r) * rowBytes;
        std::memcpy(row, src + static_cast<size_t>(r) * pitch, bytes);
        // A Y row of 5 bytes staged to 8 repeats byte 4 three times; a chroma row of 6 bytes
        // repeats its last pair, since the step back is two bytes.
        for (size_t i = bytes; i < rowBytes; ++i) {
            row[i] = row[i - sampleBytes];
        }
    }
}

void unstageRows(const uint8_t* src, size_t rowBytes, int count, uint8_t* dst, size_t pitch,
                 size_t bytes) {
    for (int r = 0; r < count; ++r) {
        std::memcpy(dst + static_cast<size_t>(r) * pitch, src + static_cast<size_t>(r) * rowBytes,
                    bytes);
    }
}

} // namespace

size_t PackedFrame::rowBytes() const {
    return static_cast<size_t>(visibleTexels) * kTexelBytes;
}

bool PackedFrame::upload(const karvex::FramePlanes& frame, const PackedLayout& layout) {
    // Rounded up, so a width of 1918 takes 480 texels, or 1920 bytes. It is set first because
    // rowBytes(), here and in the read-back, depends on it.
    visibleTexels = (frame.width() + kTexelBytes - 1) / kTexelBytes;
    const int lumaGpuRows = gpuRowsFor(frame.height(), layout);
    const int chromaGpuRows = lumaGpuRows / 2;

    luma.data = frame.luma();
    luma.pitch = frame.lumaPitch();
    luma.rows = frame.height();
    luma.bytes = static_cast<size_t>(frame.width());
    luma.sampleBytes = kLumaSampleBytes;
    luma.textureRow = 0;
    // GL counts the row length in whole texels, so only a pitch divisible by 4 can be described to
    // it in place.
    luma.source = luma.pitch % kTexelBytes == 0 ? Source::InPlace : Source::Copy;
    if (luma.source == Source::Copy) {
        KLOGD("applyFilter(): copies the Y rows: their row stride %zu is not a multiple of 4",
              luma.pitch);
    }
    uploadPlane(luma, layout, lumaGpuRows);

    bool uFirst = false;
    chroma.textureRow = layout.lumaRows;
    chroma.sampleBytes = kChromaSampleBytes;
    if (frame.interleaved(chroma.data, chroma.pitch, chroma.bytes, uFirst)) {
        chroma.rows = static_cast<int>(frame.chromaRows());
        chroma.source = chroma.pitch % kTexelBytes == 0 ? Source::InPlace : Source::Copy;
        if (chroma.source == Source::Copy) {
            KLOGD("applyFilter(): copies the chroma rows: their row stride %zu is not a "
                  "multiple of 4",
                  chroma.pitch);
        }
        uploadPlane(chroma, layout, chromaGpuRows);
    } else {
        KLOGD("applyFilter(): copies the chroma into interleaved rows: its planes are not "
              "interleaved pairs");
        chroma.source = Source::Interleaved;
        // Sized for the GPU's rows rather than the frame's, because all of them are uploaded
        // below.
        chroma.copy.resize(rowBytes() * static_cast<size_t>(chromaGpuRows));
        frame.interleaveChroma(chroma.copy.data(), rowBytes(),
                               static_cast<unsigned>(rowBytes() / kChromaSampleBytes),
                               static_cast<unsigned>(chromaGpuRows));
        uploadRows(chroma.copy.data(), rowBytes(), chromaGpuRows, chroma.textureRow, layout);
        uFirst = false;
    }
    // The row length is context state and would otherwise skew later uploads.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return uFirst;
}

void PackedFrame::uploadPlane(Plane& plane, const PackedLayout& layout, int gpuRows) {
    const size_t staged = rowBytes();
    if (plane.source == Source::Copy) {
        plane.copy.resize(staged * static_cast<size_t>(gpuRows));
        stageRows(plane.data, plane.pitch, plane.bytes, plane.sampleBytes, plane.rows,
                  plane.copy.data(), staged);
        // stageRows filled only the frame's own rows, while the upload below sends gpuRows of
        // them.
        karvex::chroma::repeatLastRow(
            plane.copy.data(), static_cast<unsigned>(staged), static_cast<unsigned>(staged),
            static_cast<unsigned>(plane.rows), static_cast<unsigned>(gpuRows));
        uploadRows(plane.copy.data(), staged, gpuRows, plane.textureRow, layout);
        return;
    }
    // The last row is held back: whole texels can reach up to three bytes past its samples, which
    // may be the end of the caller's buffer. In earlier rows those bytes still lie within the
    // pitch.
    uploadRows(plane.data, plane.pitch, plane.rows - 1, plane.textureRow, layout);
    plane.lastRow.resize(staged);
    const int last = plane.rows - 1;
    stageRows(plane.data + static_cast<size_t>(last) * plane.pitch, plane.pitch, plane.bytes,
              plane.sampleBytes, 1, plane.lastRow.data(), staged);
    // The last row, and each row the GPU reads below it.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // With 1081 rows at fold 1 and 1082 GPU rows, the staged row goes to texture rows 1080 and
    // 1081, counted from the plane's first.
    for (int r = last; r < gpuRows; ++r) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, (r % layout.fold) * layout.rowTexels,
                        plane.textureRow + r / layout.fold, visibleTexels, 1, GL_RGBA,
                        GL_UNSIGNED_BYTE, plane.lastRow.data());
    }
}

void PackedFrame::readBack(const karvex::FramePlanes& frame, const PackedLayout& layout) {
    readPlane(luma, layout);
    if (chroma.source == Source::Interleaved) {
        // Only the frame's chroma rows are read; the repeated ones below them served the draw
        // alone.
        const int rows = static_cast<int>(frame.chromaRows());
        readRows(chroma.copy.data(), rowBytes(), rows, chroma.textureRow, layout);
        frame.deinterleaveChroma(chroma.copy.data(), rowBytes(), frame.chromaColumns());
    } else {
        readPlane(chroma, layout);
    }
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

void PackedFrame::readPlane(Plane& plane, const PackedLayout& layout) {
    const size_t staged = rowBytes();
    if (plane.source == Source::Copy) {
        readRows(plane.copy.data(), staged, plane.rows, plane.textureRow, layout);
        unstageRows(plane.copy.data(), staged, plane.rows, plane.data, plane.pitch, plane.bytes);
        return;
    }
    // Whole texels are written here, so up to three bytes of padding after each row's samples can
    // change.
    readRows(plane.data, plane.pitch, plane.rows - 1, plane.textureRow, layout);
    const int last = plane.rows - 1;
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // The last row lands in the block that the upload sized, and only its sample bytes are copied
    // on, so nothing is written past the plane's end.
    glReadPixels((last % layout.fold) * layout.rowTexels, plane.textureRow + last / layout.fold,
                 visibleTexels, 1, GL_RGBA, GL_UNSIGNED_BYTE, plane.lastRow.data());
    std::memcpy(plane.data + static_cast<size_t>(last) * plane.pitch, plane.lastRow.data(),
                plane.bytes);
}

void PackedFrame::uploadRows(const uint8_t* data, size_t pitch, int count, int textureRow,
                             const PackedLayout& layout) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength(pitch, layout));
    // Each phase is one rectangle, starting `phase` rows into the data and stepping over `fold`
    // rows at a time. A count of 0, as from a plane of one row, makes no GL call.
    for (int phase = 0; phase < layout.fold; ++phase) {
        const int rows = rowsOfPhase(count, phase, layout.fold);
        if (rows > 0) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, phase * layout.rowTexels, textureRow, visibleTexels,
                            rows, GL_RGBA, GL_UNSIGNED_BYTE,
                            data + static_cast<size_t>(phase) * pitch);
        }
    }
}

void PackedFrame::readRows(uint8_t* data, size_t pitch, int count, int textureRow,
                           const PackedLayout& layout) {
    // The mirror of uploadRows, using the pack row length; readBack resets it once both planes are
    // read.
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength(pitch, layout));
    for (int phase = 0; phase < layout.fold; ++phase) {
        const int rows = rowsOfPhase(count, phase, layout.fold);
        if (rows > 0) {
            glReadPixels(phase * layout.rowTexels, textureRow, visibleTexels, rows, GL_RGBA,
                         GL_UNSIGNED_BYTE, data + static_cast<size_t>(phase) * pitch);
        }
    }
}
