#pragma once

#include "KarvexRender.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace karvex::tools {

// The byte layouts of raw frame files: the engine's three, handed to it as they are, and I420
// (ffmpeg's yuv420p: the Y, U and V planes, tightly packed, chroma rounded up for odd sizes),
// which the tool converts to NV21 for the engine and back.
enum class FrameLayout { Nv21, Nv12, Yv12, I420 };

struct FrameLayouts {
    static INPUT_YUV_TYPE engineLayout(FrameLayout layout) {
        switch (layout) {
        case FrameLayout::Nv12:
            return NV12;
        case FrameLayout::Yv12:
            return YV12;
        default:
            return NV21;
        }
    }

    static const char* name(FrameLayout layout) {
        switch (layout) {
        case FrameLayout::Nv12:
            return "nv12";
        case FrameLayout::Yv12:
            return "yv12";
        case FrameLayout::I420:
            return "i420";
        default:
            return "nv21";
        }
    }

    static bool parse(const std::string& text, FrameLayout& layout) {
        for (FrameLayout candidate :
             {FrameLayout::Nv21, FrameLayout::Nv12, FrameLayout::Yv12, FrameLayout::I420}) {
            if (text == name(candidate)) {
                layout = candidate;
                return true;
            }
        }
        return false;
    }

    // The lower-case extension of a file name, with its dot, or the empty text.
    static std::string extension(const std::string& path) {
        const size_t slash = path.rfind('/');
        const size_t dot = path.rfind('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
            return std::string();
        }
        std::string extension = path.substr(dot);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return extension;
    }

    // What a raw file's extension says: `known` for a raw extension at all, `fixed` when it
    // names its layout (.nv21 .nv12 .yv12), `layout` the layout it names or suggests (.yuv:
    // I420, as ffmpeg writes it; .raw: NV21, as cameras do).
    static bool fromExtension(const std::string& path, FrameLayout& layout, bool& fixed) {
        const std::string ext = extension(path);
        fixed = ext == ".nv21" || ext == ".nv12" || ext == ".yv12";
        if (fixed) {
            return parse(ext.substr(1), layout);
        }
        if (ext == ".yuv") {
            layout = FrameLayout::I420;
            return true;
        }
        if (ext == ".raw") {
            layout = FrameLayout::Nv21;
            return true;
        }
        return false;
    }
};

} // namespace karvex::tools
