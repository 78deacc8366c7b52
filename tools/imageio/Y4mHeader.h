#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace karvex::tools {

// The stream header of YUV4MPEG2 ("y4m"), the uncompressed format that video tools pipe: one
// line "YUV4MPEG2" followed by space-separated parameters (W width, H height, F rate as
// n:d, I interlacing, A pixel aspect as n:d, C colour space, X extensions), then frames,
// each a line starting "FRAME" and planarSize bytes of planar 4:2:0 samples.
//
// Only what the engine can filter is accepted: progressive frames (Ip, or I? for unknown) in
// one of the 4:2:0 colour spaces of 8-bit samples, which differ only in where chroma sits.
class Y4mHeader {
public:
    // A stream that does not state its range is in video range, as ffmpeg takes it.
    enum class Range { Unstated, Full, Limited };

    static constexpr char skMagic[] = "YUV4MPEG2";
    static constexpr char skFrameMagic[] = "FRAME";
    // Header and frame lines are short; a longer one is not a stream of this format.
    static constexpr size_t skMaxLine = 4096;

    int width = 0;
    int height = 0;
    int rateNumerator = 30;
    int rateDenominator = 1;
    int aspectNumerator = 1;
    int aspectDenominator = 1;
    std::string colourSpace = "420jpeg";
    Range range = Range::Unstated;
    // The other X parameters, kept for the output stream.
    std::vector<std::string> extensions;

    // `line` is the header line without its line feed.
    static bool parse(const std::string& line, Y4mHeader& header, std::string& error);
    // True for a frame line (without its line feed); its parameters are not used.
    static bool isFrameLine(const std::string& line);
    // The header line with its line feed.
    std::string format() const;
    // The frame rate as a number of frames per second.
    double fps() const { return double(rateNumerator) / double(rateDenominator); }
    void setRate(int numerator, int denominator);
};

} // namespace karvex::tools
