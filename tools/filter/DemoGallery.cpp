#include "filter/DemoGallery.h"

#include "filter/EngineLog.h"
#include "filter/FrameFilter.h"
#include "filter/FrameInput.h"
#include "filter/LutDirectory.h"
#include "imageio/FileBytes.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

namespace karvex::tools {

namespace {

const char kTableSuffix[] = ".cube.rgb.bin";
const char kBanner[] = "KARVEX SDK INIT! Version:";
const char kBeforeName[] = "before.png";

std::string html(const std::string& text) {
    std::string result;
    for (const char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

bool writePicture(const YuvFrame& frame, const std::string& path, std::string& error) {
    RgbImage image;
    std::vector<uint8_t> png;
    return frame.toRgb(image, error) && ImageFile::encodePng(image, png, error) &&
           FileBytes::writeAtomically(path, png, error);
}

struct Look {
    std::string id;
    std::string picture;
};

std::string galleryPage(const std::string& sampleName, const YuvFrame& frame,
                        const std::vector<Look>& looks, const std::string& banner,
                        const std::string& renderer) {
    std::string page = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Karvex Render looks</title>
<style>
body { font-family: sans-serif; margin: 2em; background: #f4f4f2; color: #222; }
table { border-collapse: collapse; width: 100%; max-width: 1400px; table-layout: fixed; }
th:first-child { width: 14em; }
td, th { padding: 0.5em; text-align: left; vertical-align: top; }
tr + tr td { border-top: 1px solid #ccc; }
img { display: block; width: 100%; height: auto; }
.name { font-family: monospace; font-size: 1.1em; }
.note { color: #666; }
</style>
</head>
<body>
<h1>Karvex Render looks</h1>
)";
    page += "<p class=\"note\">" + html(sampleName) + ", " + std::to_string(frame.width) + " x " +
            std::to_string(frame.height) + " NV21; " + html(banner) + "; GL renderer " +
            html(renderer) + "</p>\n";
    page += "<table>\n<tr><th>look</th><th>before</th><th>after</th></tr>\n";
    for (const Look& look : looks) {
        page += "<tr><td><div class=\"name\">" + html(look.id) + "</div><div class=\"note\">" +
                html(DemoGallery::presetText(look.id)) + "</div></td>";
        page += "<td><img src=\"" + std::string(kBeforeName) + "\" alt=\"before\"></td>";
        page += "<td><img src=\"" + html(look.picture) + "\" alt=\"" + html(look.id) +
                "\"></td></tr>\n";
    }
    page += "</table>\n</body>\n</html>\n";
    return page;
}

} // namespace

std::string DemoGallery::pictureName(const std::string& id) {
    const std::string suffix = kTableSuffix;
    if (id.size() > suffix.size() &&
        id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return id.substr(0, id.size() - suffix.size());
    }
    return id;
}

std::string DemoGallery::presetText(const std::string& id) {
    static const std::map<std::string, std::string> presets = {
        {"p4_1.cube.rgb.bin", "table, vignette and film grain"},
        {"p4_1b.cube.rgb.bin", "table and film grain"},
        {"p4_1c.cube.rgb.bin", "table and vignette"},
        {"p4_3.cube.rgb.bin", "table and light overlay"}};
    const auto found = presets.find(id);
    return found == presets.end() ? "table" : found->second;
}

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
    const std::vector<std::string> tables = LutDirectory::tables(lutDir);
    if (tables.empty()) {
        error = "no lookup tables in " + lutDir + " (build the karvex-luts target)";
        return false;
    }
    std::error_code failure;
    std::filesystem::create_directories(outDir, failure);
    if (failure) {
        error = "cannot create the folder " + outDir + ": " + failure.message();
        return false;
    }

    const std::string renderer = FrameFilter::rendererName();
    if (!writePicture(frame, outDir + "/" + kBeforeName, error)) {
        return false;
    }
    std::vector<Look> looks;
    {
        FrameFilter filter(lutDir, frame, OPTIMIZATION_NORMAL);
        for (const std::string& id : tables) {
            FilterOptions options;
            options.filter = id;
            if (!filter.select(options, error)) {
                return false;
            }
            YuvFrame after = frame;
            filter.apply(after, false);
            const std::string picture = pictureName(id) + ".png";
            if (!writePicture(after, outDir + "/" + picture, error)) {
                return false;
            }
            looks.push_back({id, picture});
        }
    }

    const std::string banner = EngineLog::find(kBanner);
    const std::string sampleName = std::filesystem::path(samplePath).filename().string();
    const std::string page = galleryPage(sampleName, frame, looks, banner, renderer);
    const std::string index = outDir + "/index.html";
    if (!FileBytes::writeAtomically(index, reinterpret_cast<const uint8_t*>(page.data()),
                                    page.size(), error)) {
        return false;
    }

    const std::string where = std::filesystem::absolute(outDir, failure).lexically_normal();
    std::printf("%s\n", banner.empty() ? "(no version banner in the engine log)" : banner.c_str());
    std::printf("GL renderer: %s\n", renderer.c_str());
    std::printf("Filtered %s (%d x %d) with %zu looks from %s\n", sampleName.c_str(), frame.width,
                frame.height, looks.size(), lutDir.c_str());
    std::printf("Pictures: %s/%s and one per look (", where.c_str(), kBeforeName);
    for (size_t i = 0; i < looks.size(); ++i) {
        std::printf("%s%s", i ? ", " : "", looks[i].picture.c_str());
    }
    std::printf(")\nGallery:  %s/index.html\n", where.c_str());
    return true;
}

} // namespace karvex::tools
