/*
 * Parses a file name for its number conversion in scan(), on which the three public methods all
 * rely. The positions found refer to the name as written, so format() cuts it there first and only
 * then undoes the doubled percent signs in each piece. format() reports no error and returns a
 * malformed name without a number, so check() has to come first where the user should hear of it.
 */
#include "filter/SequenceName.h"

#include <cctype>

namespace karvex::tools {

namespace {

constexpr int kDefaultDigits = 4;
constexpr int kMaxDigits = 9;

// The frame-number conversion of a name: where it lies and how many digits it pads to.
struct Conversion {
    // A start of npos means that the name has no conversion; end lies one past the "d".
    size_t start = std::string::npos;
    size_t end = std::string::npos;
    int digits = 0;
};

// Finds the conversions of `name`; false on a stray '%' or on more than one conversion.
bool scan(const std::string& name, Conversion& conversion, std::string& error) {
    conversion = Conversion();
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        int digits = 0;
        if (j < name.size() && name[j] == '0') {
            ++j;
            const size_t first = j;
            while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) {
                digits = digits * 10 + (name[j] - '0');
                // Stopping here keeps the value from overflowing on a long run of digits: "%012d"
                // ends at 12 and is refused below.
                if (digits > kMaxDigits) {
                    break;
                }
                ++j;
            }
            // "%0d" fails for want of a digit and "%00d" for a width of 0. A width without the
            // leading zero, as in "%5d", fails at the next test.
            if (j == first || digits == 0 || digits > kMaxDigits) {
                error = "output name \"" + name + "\": use %d or %0Nd with N from 1 to 9";
                return false;
            }
        }
        if (j >= name.size() || name[j] != 'd') {
            error = "output name \"" + name + "\": a % must start %d or %0Nd (write %% for %)";
            return false;
        }
        if (conversion.start != std::string::npos) {
            error = "output name \"" + name + "\" holds more than one frame number";
            return false;
        }
        conversion.start = i;
        conversion.end = j + 1;
        conversion.digits = digits;
        i = j;
    }
    return true;
}

std::string unescape(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        result += text[i];
        // Skips the second sign of a pair, so four in a row become two.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
        }
    }
    return result;
}

std::string padded(int number, int digits) {
    std::string text = std::to_string(number);
    // Pads but never cuts: with 4 digits, 7 becomes "0007" and 12345 stays whole.
    if (static_cast<int>(text.size()) < digits) {
        text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    }
    return text;
}

} // namespace

bool SequenceName::check(const std::string& name, std::string& error) {
    Conversion conversion;
    return scan(name, conversion, error);
}

bool SequenceName::hasNumber(const std::string& name) {
    Conversion conversion;
    std::string error;
    return scan(name, conversion, error) && conversion.start != std::string::npos;
}

std::string SequenceName::format(const std::string& name, int number, bool numbered) {
    Conversion conversion;
    std::string error;
    // The numbered flag matters only to a name without a conversion; one that has it gets the
    // number either way.
    if (!scan(name, conversion, error) || (!numbered && conversion.start == std::string::npos)) {
        return unescape(name);
    }
    if (conversion.start != std::string::npos) {
        return unescape(name.substr(0, conversion.start)) + padded(number, conversion.digits) +
               unescape(name.substr(conversion.end));
    }
    const std::string plain = unescape(name);
    const size_t slash = plain.rfind('/');
    size_t dot = plain.rfind('.');
    // A dot in a folder name or at the start of the file name begins no extension, so the number
    // goes to the end: "out.d/frame" becomes "out.d/frame-0007", while "out/frame.png" becomes
    // "out/frame-0007.png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1)) {
        dot = plain.size();
    }
    return plain.substr(0, dot) + "-" + padded(number, kDefaultDigits) + plain.substr(dot);
}

} // namespace karvex::tools
