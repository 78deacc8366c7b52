/*
 * Builds the page as text: the add methods append finished sections to the body in call order, and
 * html() puts the styles and title around it. Moving pictures need no script, since their frames
 * lie on top of each other and share a keyframe rule named after the frame count. addSequence()
 * records that count and html() writes the rule, so a page made before a sequence is added lacks
 * both. Texts and picture paths are escaped as they enter the markup, while style strings go in
 * unchanged and must already be valid CSS.
 */
#include "filter/GalleryPage.h"

#include <cstdio>

namespace karvex::tools {

namespace {

constexpr double kPercent = 100.0;

std::string number(double value) {
    char text[32];
    // Six significant digits keep the CSS values short: 100.0 / 3 becomes "33.3333" and 25.0
    // becomes "25".
    std::snprintf(text, sizeof(text), "%.6g", value);
    return text;
}

std::string image(const std::string& picture, const std::string& alt,
                  const std::string& style = std::string()) {
    std::string tag = "<img src=\"" + GalleryPage::escape(picture) + "\" alt=\"" +
                      GalleryPage::escape(alt) + "\"";
    if (!style.empty()) {
        tag += " style=\"" + style + "\"";
    }
    return tag + ">";
}

// The keyframes of a moving picture of `count` frames: each frame is visible for its share of
// the loop, and every frame runs the same keyframes with its own delay.
std::string movieKeyframes(size_t count) {
    // For 4 frames the rule turns hidden at 25%. The step-end timing in the page's styles holds
    // each value until the next keyframe, so a frame shows for exactly the first quarter of its
    // own loop. The count must not be 0, which addSequence() sees to.
    return "@keyframes frames" + std::to_string(count) + " { 0% { visibility: visible; } " +
           number(kPercent / static_cast<double>(count)) +
           "% { visibility: hidden; } 100% { visibility: hidden; } }\n";
}

} // namespace

GalleryPage::GalleryPage(int pictureWidth, int pictureHeight, const std::string& beforePicture)
    : width(pictureWidth), height(pictureHeight), before(beforePicture) {}

// Works character by character and never rescans its output, so an ampersand it has written is not
// escaped again. Text must pass through just once, as a second pass would turn "&amp;" into
// "&amp;amp;". Single quotes stay as they are, so attribute values have to stand in double quotes.
std::string GalleryPage::escape(const std::string& text) {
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

// The picture enlarged so that the detail fills the box; margin percentages are of the box's
// width, so the top offset carries the picture's shape.
std::string GalleryPage::crop(const std::string& picture, const Detail& detail,
                              const std::string& style) const {
    const double zoom = detail.zoom;
    const double shape = static_cast<double>(height) / static_cast<double>(width);
    // With zoom 4, left 0.25 and top 0.5 on a 1600 x 900 picture this gives a width of 400%, a
    // left margin of -100% and a top margin of -(0.5 * 4 * 0.5625 * 100) = -112.5%. The minus
    // signs are fixed text, so left and top must not be negative.
    const std::string placement = "width: " + number(zoom * kPercent) + "%; margin-left: -" +
                                  number(detail.left * zoom * kPercent) + "%; margin-top: -" +
                                  number(detail.top * zoom * shape * kPercent) + "%";
    // The passed style goes on the box and not on the image inside, so an animation shows and
    // hides the whole enlarged part.
    return "<div class=\"crop\" style=\"aspect-ratio: " + std::to_string(width) + " / " +
           std::to_string(height) + (style.empty() ? "" : "; " + style) + "\">" +
           image(picture, "detail of " + picture, placement) + "</div>";
}

// Every frame is visible for its share of the loop; a negative delay starts every frame's loop
// at once, each at its own place.
std::string GalleryPage::movie(const Sequence& sequence, bool enlarged) const {
    const size_t count = sequence.frames.size();
    const double period = static_cast<double>(count) / sequence.framesPerSecond;
    std::string html = "<div class=\"movie\">\n";
    for (size_t k = 0; k < count; ++k) {
        // Four frames at 8 per second loop in 0.5 s and get the delays -0.5, -0.375, -0.25 and
        // -0.125. Frame 0 thus begins a loop at once, while frame 1 is three quarters through its
        // own and turns visible 0.125 s later.
        const double delay = static_cast<double>(k) / sequence.framesPerSecond - period;
        const std::string timing = "animation-name: frames" + std::to_string(count) +
                                   "; animation-duration: " + number(period) +
                                   "s; animation-delay: " + number(delay) + "s";
        const Frame& frame = sequence.frames[k];
        html += (enlarged ? crop(frame.picture, sequence.detail, timing)
                          : image(frame.picture, frame.caption, timing)) +
                "\n";
    }
    return html + "</div>\n";
}

void GalleryPage::addLooks(const std::string& heading, const std::string& text,
                           const std::vector<Look>& looks) {
    body += "<h2>" + escape(heading) + "</h2>\n";
    if (!text.empty()) {
        body += "<p class=\"note\">" + escape(text) + "</p>\n";
    }
    body += "<table>\n<tr><th>look</th><th>before</th><th>after</th></tr>\n";
    for (const Look& look : looks) {
        body += "<tr><td><div class=\"name\">" + escape(look.name) + "</div><div class=\"note\">" +
                escape(look.note) + "</div></td>";
        body += "<td>" + image(before, "before") + "</td>";
        body += "<td>" + image(look.picture, look.name) + "</td></tr>\n";
        // The detail row crops both pictures with the same values, so the two enlarged parts show
        // the same place.
        if (look.hasDetail) {
            body += "<tr class=\"detail\"><td class=\"note\">enlarged " +
                    std::to_string(look.detail.zoom) + " times</td><td>" +
                    crop(before, look.detail) + "</td><td>" + crop(look.picture, look.detail) +
                    "</td></tr>\n";
        }
    }
    body += "</table>\n";
}

void GalleryPage::addSequence(const Sequence& sequence) {
    const size_t count = sequence.frames.size();
    // Both values are divisors later on, in movie() and movieKeyframes(). The negated comparison
    // also turns away a NaN rate. Returning before the insert leaves no keyframe rule for a
    // sequence that is not on the page.
    if (count == 0 || !(sequence.framesPerSecond > 0)) {
        return;
    }
    // Sequences of equal length share one rule even at different rates, because the speed lies in
    // each frame's animation-duration.
    frameCounts.insert(count);
    body += "<h2>" + escape(sequence.name) + "</h2>\n<p class=\"note\">" + escape(sequence.note) +
            "</p>\n";
    body += "<div class=\"strip\" style=\"grid-template-columns: repeat(" + std::to_string(count) +
            ", 1fr)\">\n";
    for (const Frame& frame : sequence.frames) {
        body += "<figure>" + image(frame.picture, frame.caption) + "<figcaption>" +
                escape(frame.caption) + "</figcaption></figure>\n";
    }
    body += "</div>\n";

    // Plain and enlarged movies stand side by side, so the limit doubles with a detail: pictures
    // 800 wide get 1600px.
    body += "<p class=\"note\">Moving, " + number(sequence.framesPerSecond) +
            " frames per second, looping" +
            (sequence.hasDetail
                 ? ", and a part enlarged " + std::to_string(sequence.detail.zoom) + " times:"
                 : ":") +
            "</p>\n<div class=\"movies\" style=\"max-width: " +
            std::to_string(width * (sequence.hasDetail ? 2 : 1)) + "px\">\n" +
            movie(sequence, false) + (sequence.hasDetail ? movie(sequence, true) : "") + "</div>\n";
}

std::string GalleryPage::html(const std::string& note) const {
    // Frames in a movie are positioned absolutely and take up no room, except the first, which
    // stays in the flow and gives the box its height. This works because visibility, unlike
    // display, keeps the space of a hidden frame.
    std::string page = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Karvex Render looks</title>
<style>
body { font-family: sans-serif; margin: 2em; background: #f4f4f2; color: #222; }
h2 { margin-top: 2em; }
table { border-collapse: collapse; width: 100%; max-width: 1400px; table-layout: fixed; }
th:first-child { width: 14em; }
td, th { padding: 0.5em; text-align: left; vertical-align: top; }
tr + tr:not(.detail) td { border-top: 1px solid #ccc; }
img { display: block; width: 100%; height: auto; }
.name { font-family: monospace; font-size: 1.1em; }
.note { color: #666; }
.crop { overflow: hidden; }
.crop img { max-width: none; image-rendering: pixelated; }
.strip { display: grid; gap: 4px; max-width: 1400px; }
figure { margin: 0; }
figcaption { font-size: 0.8em; color: #666; }
.movies { display: flex; gap: 4px; }
.movie { position: relative; flex: 1; }
.movie > * { position: absolute; left: 0; top: 0; width: 100%; animation-timing-function: step-end;
             animation-iteration-count: infinite; }
.movie > :first-child { position: relative; }
)";
    for (const size_t count : frameCounts) {
        page += movieKeyframes(count);
    }
    page += "</style>\n</head>\n<body>\n<h1>Karvex Render looks</h1>\n<p class=\"note\">" +
            escape(note) + "</p>\n";
    // The body is already markup, so it goes in unescaped, unlike the note above it.
    page += body;
    page += "</body>\n</html>\n";
    return page;
}

} // namespace karvex::tools
