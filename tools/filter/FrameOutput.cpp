#include "filter/FrameOutput.h"

#include "filter/SequenceName.h"
#include "imageio/FileBytes.h"
#include "imageio/ImageFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace karvex::tools {

namespace {

const char kFrameLine[] = "FRAME\n";

std::string lowerTail(const std::string& name, size_t length) {
    std::string tail = name.size() >= length ? name.substr(name.size() - length) : name;
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail;
}

bool endsWith(const std::string& name, const char* extension) {
    const std::string wanted = extension;
    return lowerTail(name, wanted.size()) == wanted;
}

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

} // namespace

bool FrameOutput::usesStandardOutput(const FilterOptions& options) {
    return (!options.output.empty() && OutputFile::namesStandardOutput(options.output)) ||
           (!options.rawOutput.empty() && OutputFile::namesStandardOutput(options.rawOutput));
}

bool FrameOutput::open(const FilterOptions& options, const FrameInput& input, std::FILE* notesTo,
                       std::string& error) {
    notes = notesTo;
    limited = input.limitedRange();
    numbered = input.total() != 1;
    const std::string& output = options.output;
    const bool outputIsStream =
        !output.empty() && (endsWith(output, ".y4m") || OutputFile::namesStandardOutput(output));
    if (!output.empty() && !outputIsStream) {
        jpeg = endsWith(output, ".jpg") || endsWith(output, ".jpeg");
        if (!jpeg && !endsWith(output, ".png")) {
            error = "output " + output +
                    " is not a .png, .jpg, .jpeg or .y4m name, nor - for standard output (raw "
                    "bytes go to --raw-out FILE)";
            return false;
        }
        if (!SequenceName::check(output, error) ||
            !checkFolder(SequenceName::format(output, 1, numbered), error)) {
            return false;
        }
        pictureName = output;
    }
    if (!options.rawOutput.empty()) {
        rawName = options.rawOutput;
        rawFiles = SequenceName::hasNumber(rawName);
        if (!SequenceName::check(rawName, error)) {
            return false;
        }
        const std::string first = SequenceName::format(rawName, 1, rawFiles);
        const bool bothStandard = outputIsStream && OutputFile::namesStandardOutput(output) &&
                                  OutputFile::namesStandardOutput(rawName);
        const std::string firstOutput =
            outputIsStream ? output : SequenceName::format(output, 1, numbered);
        if (bothStandard || (!output.empty() && first == firstOutput)) {
            error = "--output and --raw-out name the same file " + shownName(first);
            return false;
        }
        if (!OutputFile::namesStandardOutput(first) && !checkFolder(first, error)) {
            return false;
        }
    }
    if (outputIsStream) {
        if (!OutputFile::namesStandardOutput(output) && !checkFolder(output, error)) {
            return false;
        }
        y4mName = output;
        const std::string header = input.stream().format();
        if (!y4mStream.open(output, error) ||
            !y4mStream.write(reinterpret_cast<const uint8_t*>(header.data()), header.size(),
                             error)) {
            return false;
        }
    }
    return rawName.empty() || rawFiles || rawStream.open(rawName, error);
}

void FrameOutput::note(const std::string& text) const {
    if (notes) {
        std::fprintf(notes, "wrote %s\n", text.c_str());
    }
}

bool FrameOutput::writePicture(const YuvFrame& frame, const std::string& path, std::string& error) {
    RgbImage image;
    std::vector<uint8_t> bytes;
    const bool encoded =
        frame.toRgb(image, error) && (jpeg ? ImageFile::encodeJpeg(image, bytes, error)
                                           : ImageFile::encodePng(image, bytes, error));
    if (!encoded || !FileBytes::write(path, bytes, error)) {
        return false;
    }
    note(path + " (" + std::to_string(image.width) + "x" + std::to_string(image.height) + ")");
    return true;
}

bool FrameOutput::write(const YuvFrame& frame, std::string& error) {
    ++written;
    if (!pictureName.empty() &&
        !writePicture(frame, SequenceName::format(pictureName, written, numbered), error)) {
        return false;
    }
    if (rawName.empty() && y4mName.empty()) {
        return true;
    }
    YuvFrame stored = frame;
    if (limited) {
        stored.compressRange();
    }
    if (rawFiles) {
        const std::string path = SequenceName::format(rawName, written, true);
        if (!stored.writeRaw(path, error)) {
            return false;
        }
        note(path + " (" + std::to_string(stored.bytes.size()) + " bytes)");
    } else if (!rawName.empty() &&
               !rawStream.write(stored.bytes.data(), stored.bytes.size(), error)) {
        return false;
    }
    if (!y4mName.empty()) {
        stored.toPlanar(planar);
        const auto* line = reinterpret_cast<const uint8_t*>(kFrameLine);
        if (!y4mStream.write(line, sizeof(kFrameLine) - 1, error) ||
            !y4mStream.write(planar.data(), planar.size(), error)) {
            return false;
        }
    }
    return true;
}

bool FrameOutput::finish(std::string& error) {
    const std::string frames = std::to_string(written) + (written == 1 ? " frame" : " frames");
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
