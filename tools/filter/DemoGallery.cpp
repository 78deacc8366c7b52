/*
 * Filters one sample photo with every table found in a folder, then with a set of effects and two
 * animated sequences, and writes the pictures with an HTML page that shows them. The static run
 * loads the photo and tables, builds a gallery and calls its add methods in turn. Each of them
 * selects a filter, passes a fresh copy of the frame through addFiltered and describes the results
 * to the page. The selection lives in the shared filter, so select must come before the frames it
 * applies to. finish comes last, once writer and page have everything.
 */
#include "filter/DemoGallery.h"

#include "filter/EngineLog.h"
#include "filter/FrameFilter.h"
#include "filter/FrameInput.h"
#include "filter/GalleryPage.h"
#include "filter/LutDirectory.h"
#include "filter/PictureWriter.h"
#include "imageio/FileBytes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

namespace karvex::tools {

namespace {

const char kTableSuffix[] = ".cube.rgb.bin";
const char kBeforeName[] = "before.png";
const char kIdentityTable[] = "identity.cube.rgb.bin";
const char kPresetTable[] = "p4_1.cube.rgb.bin";
constexpr double kMillisecondsPerSecond = 1000.0;

// Ten blocks, as every fourth configuration of random mode has: rectangle frame 3 from its
// first rectangle, displacement frame 3 from its first pair.
constexpr int kGlitchSeed = 0xA0303;
// Random mode holds a configuration for three frames, but its source cannot be seeded, so
// successive seeds of ten blocks stand in for its draws and the sequence repeats on every run.
constexpr int kGlitchSequenceSeeds[] = {0xA0303, 0xA0404, 0xA0606};
// With three seeds this makes a sequence of nine pictures.
constexpr int kFramesPerGlitch = 3;
constexpr double kGlitchMovieFps = 6.0;

// The sprite sequence goes through the sprite seed, so every run shows the same moments: from
// 1.6 s into the timeline the gliding, ramping and strip sprites all appear.
constexpr int64_t kSpriteStartMs = 1600;
constexpr int kSpriteFrames = 8;
constexpr double kSpriteFps = 10.0;

// One row of the effects section. The table decides both what is selected and whether the row is
// shown, since addEffects leaves out rows whose table is missing.
struct EffectLook {
    const char* name; // the picture is effect-<name>.png
    const char* table;
    unsigned int flags;
    bool glitchSeeded;
    const char* note;
    GalleryPage::Detail detail;
};

// Parts of the sample photo where each effect shows most: the coffee beside the bright rim of
// the cup, the torn rim, the top left corner, and the saucer under the flare of the strip
// sprites.
constexpr GalleryPage::Detail kCoffee = {0.3, 0.2, 3};
constexpr GalleryPage::Detail kTornRim = {0.38, 0.08, 3};
constexpr GalleryPage::Detail kCorner = {0.0, 0.0, 4};
constexpr GalleryPage::Detail kSaucer = {0.15, 0.62, 3};

// Each effect alone on the identity table, so only the effect changes the photo, and two
// combinations.
const EffectLook kEffects[] = {
    {"bloom", kIdentityTable, KARVEX_EFFECT_BLOOM, false,
     "bloom (flag 1): what is brighter than luminance 0.9 glows, blurred wide and blended "
     "with screen over the frame",
     kCoffee},
    {"glitch", kIdentityTable, KARVEX_EFFECT_GLITCH, true,
     "glitch blocks (flag 2) with glitch seed 0xA0303: ten rectangles of the frame copied from "
     "slightly displaced positions",
     kTornRim},
    {"fringing", kIdentityTable, KARVEX_EFFECT_FRINGING, false,
     "chromatic aberration (flag 4), strength 0.16: red sampled slightly outwards and blue "
     "inwards about the centre, most at the corners",
     kCorner},
    {"p4_1-bloom-fringing", kPresetTable, KARVEX_EFFECT_BLOOM | KARVEX_EFFECT_FRINGING, false,
     "p4_1 (table, vignette and film grain) with bloom and fringing (flags 5)", kCorner},
    {"bloom-glitch-fringing", kIdentityTable,
     KARVEX_EFFECT_BLOOM | KARVEX_EFFECT_GLITCH | KARVEX_EFFECT_FRINGING, true,
     "all three effects (flags 7) with glitch seed 0xA0303", kTornRim},
};

// Gives the seed as it is written in the source, for example 0xA0303. The longest result, eight
// digits after the prefix, fits the buffer with its terminator.
std::string hex(int value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", static_cast<unsigned int>(value));
    return text;
}

// Options other than the table and flags keep their defaults; a caller that needs a glitch seed
// sets it on the result.
FilterOptions selection(const std::string& table, unsigned int flags) {
    FilterOptions options;
    options.filter = table;
    options.flags = flags;
    return options;
}

bool contains(const std::vector<std::string>& tables, const std::string& id) {
    return std::find(tables.begin(), tables.end(), id) != tables.end();
}

} // namespace

// Cuts the table suffix, so warm.cube.rgb.bin becomes warm. Other ids come back unchanged, and so
// does an id that is nothing but the suffix, which would otherwise leave an empty name.
std::string DemoGallery::pictureName(const std::string& id) {
    const std::string suffix = kTableSuffix;
    if (id.size() > suffix.size() &&
        id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return id.substr(0, id.size() - suffix.size());
    }
    return id;
}

// Describes what a table's preset adds. An id that is not in the map is described as a plain
// table, so a new preset needs an entry here.
std::string DemoGallery::presetText(const std::string& id) {
    static const std::map<std::string, std::string> presets = {
        {"p4_1.cube.rgb.bin", "table, vignette and film grain"},
        {"p4_1b.cube.rgb.bin", "table and film grain"},
        {"p4_1c.cube.rgb.bin", "table and vignette"},
        {"p4_3.cube.rgb.bin", "table and light overlay"}};
    const auto found = presets.find(id);
    return found == presets.end() ? "table" : found->second;
}

// filter and page are built from the members lutDir and frame, not from the parameters, so the
// class must declare those two first. The unfiltered frame is queued here as the page's before
// picture and is not entered in names.
DemoGallery::DemoGallery(const std::string& tableDir, const YuvFrame& sample,
                         const std::string& pictureDir)
    : lutDir(tableDir), frame(sample), outDir(pictureDir),
      filter(lutDir, frame, OPTIMIZATION_NORMAL), page(frame.width, frame.height, kBeforeName) {
    writer.add(frame, outDir + "/" + kBeforeName);
}

// Filters the photo once per table with no effect flags. The first failure ends the method before
// the section reaches the page.
bool DemoGallery::addTables(const std::vector<std::string>& tables, std::string& error) {
    std::vector<GalleryPage::Look> looks;
    for (const std::string& id : tables) {
        const std::string picture = pictureName(id) + ".png";
        if (!filter.select(selection(id, 0), error)) {
            return false;
        }
        if (!addFiltered(picture, error)) {
            return false;
        }
        looks.push_back({id, presetText(id), picture});
    }
    page.addLooks("Looks", "Every table of " + lutDir + ", on the single-pass road.", looks);
    return true;
}

// The effects whose table the folder holds.
bool DemoGallery::addEffects(const std::vector<std::string>& tables, std::string& error) {
    std::vector<GalleryPage::Look> effects;
    for (const EffectLook& effect : kEffects) {
        if (!contains(tables, effect.table)) {
            // A missing table is no error: the row is dropped, and effectCount later reports only
            // the rows that were filtered.
            continue;
        }
        FilterOptions options = selection(effect.table, effect.flags);
        // The seed value is filled in for every row, but it is marked as given only for the rows
        // that include glitch.
        options.glitchSeedGiven = effect.glitchSeeded;
        options.glitchSeed = kGlitchSeed;
        if (!filter.select(options, error)) {
            return false;
        }
        const std::string picture = std::string("effect-") + effect.name + ".png";
        if (!addFiltered(picture, error)) {
            return false;
        }
        effects.push_back({effect.name, effect.note, picture, true, effect.detail});
    }
    effectCount = effects.size();
    page.addLooks("Effects",
                  "The effect flags, each alone on the identity table and in two "
                  "combinations; under each, a part of the photo enlarged before and after.",
                  effects);
    return true;
}

// Selects the filter once and then moves only the seed from frame to frame, so the pictures differ
// by their place in the timeline.
bool DemoGallery::addSpriteSequence(std::string& error) {
    if (!filter.select(selection(kIdentityTable, KARVEX_EFFECT_SPRITES), error)) {
        return false;
    }
    GalleryPage::Sequence sprites{
        "Sprites",
        "The sprite filter (flag 8, which brings the small glitch blocks of the sprite set "
        "and fringing) on the identity table: " +
            std::to_string(kSpriteFrames) + " frames at " +
            std::to_string(static_cast<int>(kSpriteFps)) + " fps through the sprite seed, from " +
            std::to_string(kSpriteStartMs) + " ms into the timeline, glitch seed " +
            hex(kGlitchSeed) +
            ", so every run shows the same frames. The sprites are small light flares "
            "blended with screen.",
        {},
        kSpriteFps,
        true,
        kSaucer};
    for (int k = 0; k < kSpriteFrames; ++k) {
        // The frame times are 100 ms apart at 10 fps: k = 0 gives 1600, k = 1 gives 1700 and the
        // last, k = 7, gives 2300. Rounding keeps whole milliseconds if the rate does not divide
        // 1000.
        const int64_t position =
            kSpriteStartMs + std::llround(k * kMillisecondsPerSecond / kSpriteFps);
        // Must precede addFiltered, which filters with whatever seed is set at that moment.
        filter.setZorbelSeed(FilterOptions::makeZorbelSeed(position, kGlitchSeed));
        const std::string picture = "sprites-" + std::to_string(k + 1) + ".png";
        if (!addFiltered(picture, error)) {
            return false;
        }
        sprites.frames.push_back({picture, std::to_string(position) + " ms"});
    }
    page.addSequence(sprites);
    ++sequenceCount;
    return true;
}

// Selects glitch without a seed in the options; the loop below sets one before each group of
// frames, the first included.
bool DemoGallery::addGlitchSequence(std::string& error) {
    if (!filter.select(selection(kIdentityTable, KARVEX_EFFECT_GLITCH), error)) {
        return false;
    }
    // The list is joined before the sequence is built because it becomes part of the description
    // text.
    std::string seeds;
    for (const int seed : kGlitchSequenceSeeds) {
        seeds += (seeds.empty() ? "" : ", ") + hex(seed);
    }
    GalleryPage::Sequence glitch{
        "Glitch sequence",
        "Glitch blocks (flag 2) on the identity table. Without a seed the engine draws a new "
        "configuration every third frame; its random source cannot be seeded, so successive "
        "glitch seeds (" +
            seeds + ") stand in for its draws, each held for " + std::to_string(kFramesPerGlitch) +
            " frames.",
        {},
        kGlitchMovieFps};
    // Runs on across the seeds, so file names stay unique: the first seed makes glitch-1 to
    // glitch-3, the second glitch-4 to glitch-6.
    int number = 0;
    for (const int seed : kGlitchSequenceSeeds) {
        filter.setGlitchSeed(seed);
        for (int k = 0; k < kFramesPerGlitch; ++k) {
            const std::string picture = "glitch-" + std::to_string(++number) + ".png";
            if (!addFiltered(picture, error)) {
                return false;
            }
            glitch.frames.push_back(
                {picture, "frame " + std::to_string(number) + ", seed " + hex(seed)});
        }
    }
    page.addSequence(glitch);
    ++sequenceCount;
    return true;
}

// Encodes and writes every picture, then the page.
bool DemoGallery::finish(const std::string& note, std::string& error) {
    // The pictures come first, so a failure among them returns before index.html is written.
    if (!writer.finish(error)) {
        return false;
    }
    const std::string html = page.html(note);
    return FileBytes::write(outDir + "/index.html", reinterpret_cast<const uint8_t*>(html.data()),
                            html.size(), error);
}

// Filters a copy of the frame with the current selection for the picture outDir/picture.
bool DemoGallery::addFiltered(const std::string& picture, std::string& error) {
    // apply works in place, so each look starts from its own copy; filtering the member itself
    // would stack one look on the next.
    YuvFrame after = frame;
    if (!filter.apply(after, false, error)) {
        // Puts the picture's name before the filter's message, since one run filters many
        // pictures.
        error = picture + " was left unfiltered: " + error;
        return false;
    }
    writer.add(after, outDir + "/" + picture);
    names.push_back(picture);
    return true;
}

// Returns false with the reason in error as soon as a stage fails; the summary is printed only
// after the page is written.
bool DemoGallery::run(const std::string& samplePath, const std::string& lutDir,
                      const std::string& outDir, std::string& error) {
    RgbImage photo;
    YuvFrame frame;
    std::string note;
    if (!ImageFile::read(samplePath, photo, error) ||
        !FrameInput::fromPhoto(photo, NV21, 0, 0, frame, note, error)) {
        error = "sample photo: " + error;
        return false;
    }
    // Checked before the output folder is created, so a run without tables leaves no empty folder
    // behind.
    const std::vector<std::string> tables = LutDirectory::tables(lutDir);
    if (tables.empty()) {
        error = "no lookup tables in " + lutDir + " (build the karvex-luts target)";
        return false;
    }
    std::error_code failure;
    // A folder that already exists is not a failure, so a gallery can be written again into the
    // same place.
    std::filesystem::create_directories(outDir, failure);
    if (failure) {
        error = "cannot create the folder " + outDir + ": " + failure.message();
        return false;
    }

    const std::string renderer = FrameFilter::rendererName();
    DemoGallery gallery(lutDir, frame, outDir);
    // Both sequences select the identity table, so without it they are left out and the rest of
    // the gallery is still made.
    const bool sequences = contains(tables, kIdentityTable);
    // The short-circuit fixes the order: the filter must be ready before anything is selected, and
    // the first step that fails stops the rest with its message still in error.
    if (!gallery.filter.ready(error) || !gallery.addTables(tables, error) ||
        !gallery.addEffects(tables, error) ||
        (sequences && (!gallery.addSpriteSequence(error) || !gallery.addGlitchSequence(error)))) {
        return false;
    }
    const std::string banner = EngineLog::banner();
    const std::string sampleName = std::filesystem::path(samplePath).filename().string();
    if (!gallery.finish(sampleName + ", " + std::to_string(frame.width) + " x " +
                            std::to_string(frame.height) + " NV21; " + banner + "; GL renderer " +
                            renderer,
                        error)) {
        return false;
    }

    // Makes the printed paths usable from any folder, and tidies a form such as out/../gallery to
    // gallery by text alone.
    const std::string where = std::filesystem::absolute(outDir, failure).lexically_normal();
    std::printf("%s\n", banner.empty() ? "(no version banner in the engine log)" : banner.c_str());
    std::printf("GL renderer: %s\n", renderer.c_str());
    std::printf("Filtered %s (%d x %d) with %zu looks from %s, %zu effect looks and %zu "
                "sequences\n",
                sampleName.c_str(), frame.width, frame.height, tables.size(), lutDir.c_str(),
                gallery.effectCount, gallery.sequenceCount);
    const std::vector<std::string>& pictures = gallery.names;
    // names leaves out the before picture, so its size is exactly the number of further pictures.
    std::printf("Pictures: %s/%s and %zu more (", where.c_str(), kBeforeName, pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        std::printf("%s%s", i ? ", " : "", pictures[i].c_str());
    }
    std::printf(")\nGallery:  %s/index.html\n", where.c_str());
    return true;
}

} // namespace karvex::tools
