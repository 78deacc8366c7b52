/*
 * Sends each filtered frame to up to two outputs: encoded pictures or a YUV4MPEG2 stream, and raw
 * frames. The calls must come in the order check(), open(), write() per frame, finish(), since
 * check() fills in the names, layout and numbering that the later steps rely on. Within a frame
 * the picture is made first, then a planar copy shared by the stream and converted raw frames, and
 * the raw step comes after both because it may change the frame's bytes. The count of frames,
 * raised at the start of write(), drives file numbers, error texts and the one-time stream header.
 */
#include "filter/FrameOutput.h"

#include "filter/SequenceName.h"
#include "imageio/FileBytes.h"
#include "imageio/ImageFile.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace karvex::tools {

namespace {

const char kFrameLine[] = "FRAME\n";

// A bare file name has an empty parent path, meaning the current folder, and passes. The
// error_code overloads don't throw; a failed query counts as "not a folder", which refuses the
// parent but lets the name itself through.
bool checkFolder(const std::string& name, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(name).parent_path();
    std::error_code failure;
    if (!folder.empty() && !fs::is_directory(folder, failure)) {
        error = "the folder of " + name + " does not exist";
        return false;
    }
    if (fs::is_directory(name, failure)) {
        error = name + " is a folder";
        return false;
    }
    return true;
}

std::string shownName(const std::string& name) {
    return name == OutputFile::skStandardOutput ? std::string("standard output") : name;
}

std::string frameText(int number) {
    return " (frame " + std::to_string(number) + ")";
}

// The picture's part of a frame: the input's own size, which the engine's frame may exceed by
// its padding to an even size.
RgbImage cropped(RgbImage image, int width, int height) {
    if (image.width == width && image.height == height) {
        return image;
    }
    // Rows are packed in place from the top, which works because a row's new position is never
    // after its old one as long as width is at most image.width. For a 6x4 image cropped to 5x3,
    // row 1 moves from byte 18 to byte 15 and the pixels shrink to 45 bytes.
    for (int row = 0; row < height; ++row) {
        std::copy_n(image.pixels.begin() + size_t(row) * size_t(image.width) * 3, size_t(width) * 3,
                    image.pixels.begin() + size_t(row) * size_t(width) * 3);
    }
    image.pixels.resize(size_t(width) * size_t(height) * 3);
    image.width = width;
    image.height = height;
    return image;
}

} // namespace

bool FrameOutput::usesStandardOutput(const FilterOptions& options) {
    return (!options.output.empty() && OutputFile::namesStandardOutput(options.output)) ||
           (!options.rawOutput.empty() && OutputFile::namesStandardOutput(options.rawOutput));
}

// Returns false so that callers can return its result directly. Refusals by checkFolder() bypass
// it, so a missing folder doesn't count as a command line fault.
bool FrameOutput::refuseCommandLine(std::string& error, const std::string& why) {
    error = why;
    commandLineFault = true;
    return false;
}

bool FrameOutput::check(const FilterOptions& options, const FrameInput& input, std::string& error) {
    const Y4mHeader& stream = input.stream();
    streamWidth = stream.width;
    streamHeight = stream.height;
    limited = input.limitedRange();
    if (usesStandardOutput(options) && ::isatty(STDOUT_FILENO) == 1) {
        return refuseCommandLine(error, "standard output is a terminal: send the frames to a "
                                        "file or a pipe (> file, | ffmpeg -i - ...)");
    }
    const std::string& output = options.output;
    const bool toStream = options.outputFormat == FilterOptions::OutputFormat::Y4m;
    if (!output.empty() && !toStream) {
        jpeg = options.outputFormat == FilterOptions::OutputFormat::Jpeg;
        if (!SequenceName::check(output, error)) {
            return refuseCommandLine(error, error);
        }
        // A number in the name or a total above 1 settles on numbered files, and a total of 1 on a
        // single one. With a total of -1 and no number in the name, the choice waits for a second
        // frame or for finish().
        numbering = SequenceName::hasNumber(output) || input.total() > 1 ? Numbering::Numbered
                    : input.total() == 1                                 ? Numbering::Single
                                                                         : Numbering::Undecided;
        if (!checkFolder(SequenceName::format(output, 1, numbering != Numbering::Single), error)) {
            return false;
        }
        pictureName = output;
    }
    if (toStream) {
        if (SequenceName::hasNumber(output)) {
            return refuseCommandLine(error, "output " + output +
                                                ": a YUV4MPEG2 stream is one file, so its name "
                                                "holds no frame number (%d)");
        }
        if (!OutputFile::namesStandardOutput(output) && !checkFolder(output, error)) {
            return false;
        }
        y4mName = output;
        y4mHeader = stream.format();
    }
    if (!options.rawOutput.empty()) {
        rawName = options.rawOutput;
        rawFiles = SequenceName::hasNumber(rawName);
        if (!SequenceName::check(rawName, error)) {
            return refuseCommandLine(error, error);
        }
        // An extension that fixes the layout wins even over --layout. A .yuv name means I420 only
        // when --layout was not given; .raw and unknown extensions follow the input's layout.
        FrameLayout named = FrameLayout::Nv21;
        bool fixed = false;
        const bool known = FrameLayouts::fromExtension(rawName, named, fixed);
        rawLayout = fixed || (known && !options.layoutGiven && named == FrameLayout::I420)
                        ? named
                        : input.layout();
        const YuvFrame& shape = input.geometry();
        // Raw frames in another engine layout keep the geometry of the engine's frame, so that
        // geometry must suit their layout too. I420 is tightly packed and uses neither stride nor
        // scanline.
        if (rawLayout != FrameLayout::I420 &&
            !YuvFrame::checkGeometry(FrameLayouts::engineLayout(rawLayout), shape.width,
                                     shape.height, shape.stride, shape.scanline, error)) {
            return refuseCommandLine(error, "--raw-out " + rawName + ": " + error);
        }
        const std::string first = SequenceName::format(rawName, 1, rawFiles);
        // While the numbering is undecided, frame 1 may end up under either name, so both are
        // compared with the first raw name; otherwise only the form that will be used is.
        for (const bool numbered : {false, true}) {
            const bool used =
                numbering == Numbering::Undecided || numbered == (numbering == Numbering::Numbered);
            if (!pictureName.empty() && used &&
                SequenceName::format(pictureName, 1, numbered) == first) {
                return refuseCommandLine(error, "--output and --raw-out name the same file " +
                                                    shownName(first));
            }
        }
        if ((!y4mName.empty() && y4mName == first) ||
            (OutputFile::namesStandardOutput(first) && !y4mName.empty() &&
             OutputFile::namesStandardOutput(y4mName))) {
            return refuseCommandLine(error, "--output and --raw-out name the same file " +
                                                shownName(first));
        }
        if (!OutputFile::namesStandardOutput(first) && !checkFolder(first, error)) {
            return false;
        }
    }
    return true;
}

// Pictures and numbered raw files are absent here because each is written whole when its frame
// arrives.
bool FrameOutput::open(std::FILE* notesTo, std::string& error) {
    notes = notesTo;
    return (y4mName.empty() || y4mStream.open(y4mName, error)) &&
           (rawName.empty() || rawFiles || rawStream.open(rawName, error));
}

void FrameOutput::note(const std::string& text) const {
    if (notes) {
        std::fprintf(notes, "wrote %s\n", text.c_str());
    }
}

bool FrameOutput::writePictureFile(const std::string& path, const std::vector<uint8_t>& bytes,
                                   int width, int height, std::string& error) {
    if (!FileBytes::write(path, bytes, error)) {
        return false;
    }
    note(path + " (" + std::to_string(width) + "x" + std::to_string(height) + ")");
    return true;
}

bool FrameOutput::writePicture(const YuvFrame& frame, std::string& error) {
    RgbImage image;
    std::vector<uint8_t> bytes;
    if (!frame.toRgb(image, error)) {
        return false;
    }
    // Cropping comes before encoding: a 5x3 input that the engine handled as 6x4 gives a 5x3
    // picture.
    image = cropped(std::move(image), streamWidth, streamHeight);
    if (!(jpeg ? ImageFile::encodeJpeg(image, bytes, error)
               : ImageFile::encodePng(image, bytes, error))) {
        return false;
    }
    // Frame 1 is kept in memory already encoded, because its file name depends on whether a frame
    // 2 follows. When frame 2 arrives, frame 1 is written first under its numbered name, then
    // frame 2, and later frames skip this block.
    if (numbering == Numbering::Undecided) {
        if (written == 1) {
            heldPicture.swap(bytes);
            heldWidth = image.width;
            heldHeight = image.height;
            return true;
        }
        numbering = Numbering::Numbered;
        if (!writePictureFile(SequenceName::format(pictureName, 1, true), heldPicture, heldWidth,
                              heldHeight, error)) {
            return false;
        }
        heldPicture.clear();
    }
    return writePictureFile(
        SequenceName::format(pictureName, written, numbering == Numbering::Numbered), bytes,
        image.width, image.height, error);
}

bool FrameOutput::writeRaw(YuvFrame& frame, YuvFrame::RangeMap back, std::string& error) {
    const uint8_t* data = planar.data();
    size_t size = planar.size();
    if (rawLayout != FrameLayout::I420) {
        const INPUT_YUV_TYPE layout = FrameLayouts::engineLayout(rawLayout);
        if (layout == frame.layout) {
            // This changes the caller's frame in place, which is fine only because write() has
            // already taken the picture and the planar copy from it.
            frame.mapRange(back);
            data = frame.bytes.data();
            size = frame.bytes.size();
        } else {
            if (!converted.reshape(layout, frame.width, frame.height, frame.stride, frame.scanline,
                                   error)) {
                return false;
            }
            // The planar copy already went through the range mapping in write(), so mapping it
            // again here would compress a limited-range frame twice.
            converted.fromPlanar(planar.data(), streamWidth, streamHeight, YuvFrame::RangeMap::None,
                                 0);
            data = converted.bytes.data();
            size = converted.bytes.size();
        }
    }
    if (!rawFiles) {
        return rawStream.write(data, size, error);
    }
    const std::string path = SequenceName::format(rawName, written, true);
    if (!FileBytes::write(path, data, size, error)) {
        return false;
    }
    note(path + " (" + std::to_string(size) + " bytes)");
    return true;
}

// The count goes up first, so the first frame is number 1 in file names and errors. After a
// failure the remaining outputs don't get this frame.
bool FrameOutput::write(YuvFrame& frame, std::string& error) {
    ++written;
    if (!pictureName.empty() && !writePicture(frame, error)) {
        error += frameText(written);
        return false;
    }
    if (rawName.empty() && y4mName.empty()) {
        return true;
    }
    const YuvFrame::RangeMap back =
        limited ? YuvFrame::RangeMap::Compress : YuvFrame::RangeMap::None;
    const bool rawInEngineLayout =
        rawLayout != FrameLayout::I420 && FrameLayouts::engineLayout(rawLayout) == frame.layout;
    // The planar copy is needed for the stream, for I420, and as the step between two engine
    // layouts, such as nv21 to nv12. Raw frames already in the frame's own layout skip it unless a
    // stream is written too.
    if (!y4mName.empty() || (!rawName.empty() && !rawInEngineLayout)) {
        planar.resize(YuvFrame::planarSize(streamWidth, streamHeight));
        frame.toPlanar(planar.data(), streamWidth, streamHeight, back);
    }
    if (!rawName.empty() && !writeRaw(frame, back, error)) {
        error += frameText(written);
        return false;
    }
    if (!y4mName.empty()) {
        const auto* line = reinterpret_cast<const uint8_t*>(kFrameLine);
        const auto* header = reinterpret_cast<const uint8_t*>(y4mHeader.data());
        // The stream header goes out once, ahead of frame 1, so an input without frames produces
        // none. Taking 1 off sizeof leaves out the string's terminating zero: 6 bytes are written,
        // not 7.
        if ((written == 1 && !y4mStream.write(header, y4mHeader.size(), error)) ||
            !y4mStream.write(line, sizeof(kFrameLine) - 1, error) ||
            !y4mStream.write(planar.data(), planar.size(), error)) {
            error += frameText(written);
            return false;
        }
    }
    return true;
}

bool FrameOutput::finish(std::string& error) {
    // Still undecided after one frame means that no second one came, so the held picture gets the
    // plain name. With no frames there is nothing held to write.
    if (numbering == Numbering::Undecided && written == 1 &&
        !writePictureFile(SequenceName::format(pictureName, 1, false), heldPicture, heldWidth,
                          heldHeight, error)) {
        return false;
    }
    const std::string frames = std::to_string(written) + (written == 1 ? " frame" : " frames");
    // The YUV4MPEG2 stream is committed first; if that fails, the raw stream is left uncommitted.
    // A stream that was not opened is skipped.
    for (auto* stream : {&y4mStream, &rawStream}) {
        if (!stream->isOpen()) {
            continue;
        }
        const bool standard = stream->isStandardOutput();
        const std::string& name = stream == &y4mStream ? y4mName : rawName;
        if (!stream->commit(error)) {
            return false;
        }
        if (!standard) {
            note(name + " (" + frames + ")");
        }
    }
    return true;
}

} // namespace karvex::tools
