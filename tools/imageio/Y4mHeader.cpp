/*
 * Converts between the text of a YUV4MPEG2 header line and the fields of Y4mHeader. parse() checks
 * the magic word, cuts the rest at spaces and passes each token to parseParameter(), which fills a
 * local result and records whether width, height and rate were seen. The caller's header is
 * replaced after every token has passed and those three are present, so a refused line leaves it
 * as it was. format() goes the other way and writes a line that parse() can read back.
 */
#include "imageio/Y4mHeader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace karvex::tools {

namespace {

constexpr int kMaxDimension = 1 << 16;
const char kRangeParameter[] = "COLORRANGE=";
const char* const kColourSpaces[] = {"420jpeg", "420mpeg2", "420paldv", "420"};

// Checks the first character itself because strtoll would also take leading spaces and a sign, so
// " 5" and "+5" are refused here. `value` is written only on success.
bool parseNumber(const std::string& text, long long low, long long high, int& value) {
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    // strtoll sets errno on overflow but never clears it, so an ERANGE left by an earlier call
    // would make a good number fail.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // The end test refuses trailing text such as "640x". Callers pass a `high` of at most INT_MAX,
    // which makes the later cast to int lossless.
    if (*end != '\0' || errno == ERANGE || parsed < low || parsed > high) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// Splits at the first colon: "30000:1001" gives 30000 and 1001, while in "1:2:3" the second part
// is "2:3" and fails as a number. The numerator may already be stored when the denominator fails;
// parse() then drops the whole result.
bool parseRatio(const std::string& text, long long low, int& numerator, int& denominator) {
    const size_t colon = text.find(':');
    return colon != std::string::npos &&
           parseNumber(text.substr(0, colon), low, INT_MAX, numerator) &&
           parseNumber(text.substr(colon + 1), low, INT_MAX, denominator);
}

// `token` must not be empty, which parse() ensures by skipping empty pieces. W, H and F leave the
// switch for the shared check at the end; the other letters return from inside it.
bool parseParameter(const std::string& token, Y4mHeader& header, bool& sawWidth, bool& sawHeight,
                    bool& sawRate, std::string& error) {
    const std::string value = token.substr(1);
    switch (token[0]) {
    case 'W':
        sawWidth = parseNumber(value, 1, kMaxDimension, header.width);
        break;
    case 'H':
        sawHeight = parseNumber(value, 1, kMaxDimension, header.height);
        break;
    case 'F':
        sawRate = parseRatio(value, 1, header.rateNumerator, header.rateDenominator);
        break;
    case 'A':
        // Zero is allowed here, so A0:0 passes. The rate above needs at least 1 on both sides,
        // which keeps fps() from dividing by zero for a parsed header.
        if (!parseRatio(value, 0, header.aspectNumerator, header.aspectDenominator)) {
            error = "YUV4MPEG2 pixel aspect \"" + token + "\" is not A<n>:<d>";
            return false;
        }
        return true;
    case 'I':
        if (value != "p" && value != "?") {
            error = "YUV4MPEG2 interlacing \"" + token +
                    "\" is not supported: progressive frames (Ip) only (ffmpeg's -vf setfield=prog "
                    "marks them so; yadif deinterlaces)";
            return false;
        }
        return true;
    case 'C':
        // The whole value must match, so a longer name such as "420p10" is refused rather than
        // taken for "420".
        for (const char* known : kColourSpaces) {
            if (value == known) {
                header.colourSpace = value;
                return true;
            }
        }
        error = "YUV4MPEG2 colour space \"" + token +
                "\" is not supported: 8-bit 4:2:0 only (C420jpeg, C420mpeg2, C420paldv, C420)";
        return false;
    case 'X':
        // sizeof counts the terminating NUL, hence the - 1: the prefix is 11 characters long.
        if (value.compare(0, sizeof(kRangeParameter) - 1, kRangeParameter) == 0) {
            const std::string range = value.substr(sizeof(kRangeParameter) - 1);
            if (range == "LIMITED") {
                header.range = Y4mHeader::Range::Limited;
            } else if (range == "FULL") {
                header.range = Y4mHeader::Range::Full;
            } else {
                error = "YUV4MPEG2 colour range \"" + token + "\" is neither LIMITED nor FULL";
                return false;
            }
        } else {
            // Stored without its leading X, which format() puts back.
            header.extensions.push_back(value);
        }
        return true;
    default:
        // Parameters of later versions of the format are skipped, as the format asks.
        return true;
    }
    // Reached for W, H and F only; picks the flag that this token has just set. A bad repeat of a
    // parameter therefore fails too, even if an earlier one was good.
    if (!(token[0] == 'W' ? sawWidth : token[0] == 'H' ? sawHeight : sawRate)) {
        error = "YUV4MPEG2 parameter \"" + token + "\" is not a valid " +
                (token[0] == 'F' ? "frame rate F<n>:<d>"
                                 : "size of 1 to " + std::to_string(kMaxDimension));
        return false;
    }
    return true;
}

} // namespace

bool Y4mHeader::parse(const std::string& line, Y4mHeader& header, std::string& error) {
    const std::string magic = skMagic;
    // The magic must end the line or be followed by a space, so "YUV4MPEG2X" is not accepted.
    if (line.compare(0, magic.size(), magic) != 0 ||
        (line.size() > magic.size() && line[magic.size()] != ' ')) {
        error = "not a YUV4MPEG2 stream (no \"YUV4MPEG2\" header)";
        return false;
    }
    // Parameters that the line leaves out keep the defaults of the class, such as a 1:1 aspect and
    // "420jpeg".
    Y4mHeader result;
    bool sawWidth = false;
    bool sawHeight = false;
    bool sawRate = false;
    size_t start = magic.size();
    while (start < line.size()) {
        const size_t space = line.find(' ', start);
        const size_t end = space == std::string::npos ? line.size() : space;
        // The first piece is empty, because `start` is at the space after the magic; doubled
        // spaces give empty pieces too.
        if (end > start && !parseParameter(line.substr(start, end - start), result, sawWidth,
                                           sawHeight, sawRate, error)) {
            return false;
        }
        // After the last token `end` is the line's size, so `start` passes it and the loop stops.
        start = end + 1;
    }
    if (!sawWidth || !sawHeight || !sawRate) {
        error = std::string("the YUV4MPEG2 header has no ") + (!sawWidth    ? "width (W)"
                                                               : !sawHeight ? "height (H)"
                                                                            : "frame rate (F)");
        return false;
    }
    header = std::move(result);
    return true;
}

bool Y4mHeader::isFrameLine(const std::string& line) {
    const std::string magic = skFrameMagic;
    return line.compare(0, magic.size(), magic) == 0 &&
           (line.size() == magic.size() || line[magic.size()] == ' ');
}

// Interlacing is written as Ip even if the parsed line had I? or none. An unstated range adds no
// parameter, so reading the line back gives Unstated again.
std::string Y4mHeader::format() const {
    std::string line = std::string(skMagic) + " W" + std::to_string(width) + " H" +
                       std::to_string(height) + " F" + std::to_string(rateNumerator) + ":" +
                       std::to_string(rateDenominator) + " Ip A" + std::to_string(aspectNumerator) +
                       ":" + std::to_string(aspectDenominator) + " C" + colourSpace;
    for (const std::string& extension : extensions) {
        line += " X" + extension;
    }
    if (range != Range::Unstated) {
        line +=
            std::string(" X") + kRangeParameter + (range == Range::Limited ? "LIMITED" : "FULL");
    }
    return line + "\n";
}

// Stores the pair unchecked; the denominator must not be zero, since fps() divides by it.
void Y4mHeader::setRate(int numerator, int denominator) {
    rateNumerator = numerator;
    rateDenominator = denominator;
}

} // namespace karvex::tools
