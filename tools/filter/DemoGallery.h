#pragma once

#include "filter/FrameFilter.h"
#include "filter/GalleryPage.h"
#include "filter/PictureWriter.h"
#include "imageio/YuvFrame.h"

#include <string>
#include <vector>

namespace karvex::tools {

// The demo: filters a sample photo with every table of a lookup-table folder, with each effect
// and two combinations of them, and as two short sequences (the sprite filter through its
// seed, the glitch blocks changing every third frame), and writes the pictures and a gallery
// page, out/index.html, that shows each look beside the original.
class DemoGallery {
public:
    static bool run(const std::string& samplePath, const std::string& lutDir,
                    const std::string& outDir, std::string& error);
    // A table identifier as a file name stem: "p4_1.cube.rgb.bin" gives "p4_1".
    static std::string pictureName(const std::string& id);
    // What a table identifier adds to its table.
    static std::string presetText(const std::string& id);

private:
    // One engine renders every picture; the pictures are encoded at the end.
    DemoGallery(const std::string& lutDir, const YuvFrame& frame, const std::string& outDir);

    bool addTables(const std::vector<std::string>& tables, std::string& error);
    bool addEffects(const std::vector<std::string>& tables, std::string& error);
    bool addSpriteSequence(std::string& error);
    bool addGlitchSequence(std::string& error);
    bool finish(const std::string& note, std::string& error);
    bool addFiltered(const std::string& picture, std::string& error);

    const std::string& lutDir;
    const YuvFrame& frame;
    const std::string& outDir;
    FrameFilter filter;
    GalleryPage page;
    PictureWriter writer;
    std::vector<std::string> names;
    size_t effectCount = 0;
    size_t sequenceCount = 0;
};

} // namespace karvex::tools
