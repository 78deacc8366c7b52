#pragma once

#include <set>
#include <string>
#include <vector>

namespace karvex::tools {

// The demo gallery's page, in plain HTML and CSS: tables of looks beside the original, with an
// enlarged part of both where a look asks for it, and frame sequences shown as a strip and as
// a looping moving picture.
class GalleryPage {
public:
    // A part of the picture shown enlarged `zoom` times: its left and top edges as fractions
    // of the picture's width and height. The part keeps the picture's shape.
    struct Detail {
        double left;
        double top;
        int zoom;
    };
    struct Look {
        std::string name;
        std::string note;
        std::string picture;
        bool hasDetail = false;
        Detail detail{0, 0, 1};
    };
    struct Frame {
        std::string picture;
        std::string caption;
    };
    struct Sequence {
        std::string name;
        std::string note;
        std::vector<Frame> frames;
        double framesPerSecond;
        // A part also shown moving, enlarged.
        bool hasDetail = false;
        Detail detail{0, 0, 1};
    };

    // Pictures of width x height pixels; `before` is the original's picture.
    GalleryPage(int width, int height, const std::string& before);

    void addLooks(const std::string& heading, const std::string& text,
                  const std::vector<Look>& looks);
    void addSequence(const Sequence& sequence);
    // The whole page, with `note` under its title.
    std::string html(const std::string& note) const;

    static std::string escape(const std::string& text);

private:
    std::string crop(const std::string& picture, const Detail& detail,
                     const std::string& style = std::string()) const;
    std::string movie(const Sequence& sequence, bool enlarged) const;

    int width;
    int height;
    std::string before;
    std::string body;
    // The frame counts of the sequences, one moving-picture timing each.
    std::set<size_t> frameCounts;
};

} // namespace karvex::tools
