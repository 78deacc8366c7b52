#pragma once

#include <string>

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
};

} // namespace karvex::tools
