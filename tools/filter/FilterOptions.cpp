/*
 * Turns the command line into a FilterOptions and holds the help text. parse() fills a local
 * result: readArguments() splits each word and either runs a setter from a map, which writes
 * straight into that result, or sets a switch. checkRun() then tests the options against each
 * other and settles what -o writes. When parse() fails, `error` holds the reason and the caller's
 * options are untouched, so the helpers may leave a half-filled result behind. The setters hold
 * references to the result and the error text, and both have to outlive the map.
 */
#include "filter/FilterOptions.h"

#include <rapidjson/document.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace karvex::tools {

namespace {

constexpr int kMaxFrames = 100000;
// The limit, 65536, applies to width, height, stride and scanline one by one. A width times a
// height at this limit is 2^32, more than an int holds.
constexpr int kMaxDimension = 1 << 16;
constexpr float kMaxFps = 1000.0f;
constexpr double kFineRate = 1000.0;

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Whole-text decimal integer in [low, high].
bool parseInteger(const std::string& name, const std::string& text, long long low, long long high,
                  long long& value, std::string& error) {
    // strtoll() reports overflow only through errno and does not clear it on success, so an old
    // ERANGE would make a good number look wrong.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // strtoll() stops at the first character it cannot use, so "12x" leaves `end` on the x. Empty
    // text needs its own test because `end` then already stands on the terminator. A leading space
    // or plus sign, which strtoll() would accept, is refused; a minus sign passes and is left to
    // the range check.
    if (text.empty() || *end != '\0' || errno == ERANGE || text[0] == ' ' || text[0] == '+') {
        error = name + ": " + quoted(text) + " is not an integer";
        return false;
    }
    if (parsed < low || parsed > high) {
        error = name + ": " + text + " is outside " + std::to_string(low) + " to " +
                std::to_string(high);
        return false;
    }
    value = parsed;
    return true;
}

// Reads through long long so that the range is tested before narrowing: 4294967297 is refused
// instead of wrapping to 1. The bounds are ints, so a value between them fits the cast, and
// `value` keeps its old content on failure.
bool parseInt(const std::string& name, const std::string& text, int low, int high, int& value,
              std::string& error) {
    long long parsed = 0;
    if (!parseInteger(name, text, low, high, parsed, error)) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// Whole-text finite decimal number.
bool parseFloat(const std::string& name, const std::string& text, float& value,
                std::string& error) {
    errno = 0;
    char* end = nullptr;
    const float parsed = std::strtof(text.c_str(), &end);
    // strtof() also reads "inf" and "nan", which isfinite() turns away; a number too large for a
    // float, such as 1e50, sets ERANGE. Unlike parseInteger(), a leading plus sign is accepted.
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(parsed) ||
        text[0] == ' ') {
        error = name + ": " + quoted(text) + " is not a finite number";
        return false;
    }
    value = parsed;
    return true;
}

// Splits at the first x, so "1920x1080" gives 1920 and 1080. "640x" fails on its empty height and
// "1x2x3" on the height "2x3". Whether the size has to be even is not tested here.
bool parseSize(const std::string& text, int& width, int& height, std::string& error) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) {
        error = "--size: " + quoted(text) + " is not WIDTHxHEIGHT";
        return false;
    }
    return parseInt("--size width", text.substr(0, x), 1, kMaxDimension, width, error) &&
           parseInt("--size height", text.substr(x + 1), 1, kMaxDimension, height, error);
}

bool parseVignette(const std::string& text, std::array<float, 6>& values, std::string& error) {
    size_t start = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const size_t comma = text.find(',', start);
        const bool last = i + 1 == values.size();
        // A comma must follow each number but the sixth. With five numbers none is found at i = 4,
        // and with seven one is still found at i = 5; both cases make the two sides differ and are
        // refused.
        if (last != (comma == std::string::npos)) {
            error = "--vignette: " + quoted(text) +
                    " is not six numbers amount,feather,highlights,exposure,roundness,size";
            return false;
        }
        const std::string item = text.substr(start, last ? std::string::npos : comma - start);
        if (!parseFloat("--vignette", item, values[i], error)) {
            return false;
        }
        // On the last round `comma` is npos and this wraps to 0, which does no harm because the
        // loop ends before `start` is read again.
        start = comma + 1;
    }
    return true;
}

bool parseLayout(const std::string& text, FrameLayout& layout, std::string& error) {
    if (!FrameLayouts::parse(text, layout)) {
        error = "--layout: " + quoted(text) + " is not nv21, nv12, yv12 or i420";
        return false;
    }
    return true;
}

using OutputFormat = FilterOptions::OutputFormat;

bool parseFormat(const std::string& text, OutputFormat& format, std::string& error) {
    static const std::map<std::string, OutputFormat> formats = {{"y4m", OutputFormat::Y4m},
                                                                {"raw", OutputFormat::Raw},
                                                                {"png", OutputFormat::Png},
                                                                {"jpg", OutputFormat::Jpeg},
                                                                {"jpeg", OutputFormat::Jpeg}};
    const auto found = formats.find(text);
    if (found == formats.end()) {
        // Serves only to improve the message: "--format nv12" names a layout, so the error adds a
        // pointer to --layout. The layout itself is dropped.
        FrameLayout layout;
        error = "--format: " + quoted(text) + " is not y4m, raw, png or jpg" +
                (FrameLayouts::parse(text, layout) ? " (the frames' layout is --layout)" : "");
        return false;
    }
    format = found->second;
    return true;
}

// The format an output name tells: "-" a stream, the extensions of each format.
OutputFormat formatOfName(const std::string& name) {
    if (name == "-") {
        return OutputFormat::Y4m;
    }
    const std::string extension = FrameLayouts::extension(name);
    // fromExtension() needs somewhere to put these two, but only its answer counts here: whether
    // the name stands for raw frames.
    FrameLayout layout;
    bool fixed = false;
    if (extension == ".y4m") {
        return OutputFormat::Y4m;
    }
    if (extension == ".png") {
        return OutputFormat::Png;
    }
    if (extension == ".jpg" || extension == ".jpeg") {
        return OutputFormat::Jpeg;
    }
    return FrameLayouts::fromExtension(name, layout, fixed) ? OutputFormat::Raw
                                                            : OutputFormat::Unknown;
}

// A rate as a whole number, a ratio N/D (30000/1001) or a decimal (29.97, kept to 1/1000).
bool parseRate(const std::string& text, int& numerator, int& denominator, std::string& error) {
    const size_t slash = text.find('/');
    if (slash != std::string::npos) {
        long long n = 0;
        long long d = 0;
        // Both parts must be at least 1, which rules out a zero denominator. A ratio is stored as
        // written and not reduced, so 30000/1001 stays exact.
        if (!parseInteger("--fps numerator", text.substr(0, slash), 1, INT_MAX, n, error) ||
            !parseInteger("--fps denominator", text.substr(slash + 1), 1, INT_MAX, d, error)) {
            return false;
        }
        numerator = static_cast<int>(n);
        denominator = static_cast<int>(d);
    } else {
        float fps = 0.0f;
        if (!parseFloat("--fps", text, fps, error)) {
            return false;
        }
        // Bounding the rate before it is scaled keeps the result within an int: at most 1000 *
        // 1000 = 1000000.
        if (fps <= 0.0f || fps > kMaxFps) {
            error = "--fps: " + text + " is outside the range above 0 to 1000";
            return false;
        }
        // A whole rate keeps the denominator 1, so 25 gives 25/1, while 29.97 gives 29970/1000.
        // Rounding matters: the float nearest to 29.97 lies slightly below it, and cutting off the
        // fraction would give 29969.
        const bool whole = fps == std::floor(fps);
        numerator = static_cast<int>(whole ? fps : std::lround(double(fps) * kFineRate));
        denominator = whole ? 1 : static_cast<int>(kFineRate);
    }
    // Needed for ratios, whose parts have only been held to the int range: 2000000/1001 is about
    // 1998 and is refused. The product is taken in double because 1000 times a large denominator
    // does not fit an int.
    if (double(numerator) > double(kMaxFps) * denominator) {
        error = "--fps: " + text + " is outside the range above 0 to 1000";
        return false;
    }
    return true;
}

// Settles what -o writes, from its name or --format; a raw -o becomes --raw-out.
bool settleOutputFormat(FilterOptions& options, std::string& error) {
    // Without -o, a --format is refused instead of being silently ignored, and the format stays
    // Unknown.
    if (options.output.empty()) {
        if (options.outputFormat != OutputFormat::Unknown) {
            error = "--format tells the format of -o, but there is no -o";
            return false;
        }
        return true;
    }
    const OutputFormat named = formatOfName(options.output);
    // The name decides when --format is absent. When it is given, it may fill in for a name that
    // tells nothing, such as /dev/null, or repeat what the name says, but "-o a.png --format jpg"
    // is a contradiction. A dash means y4m only by default, so --format may override it.
    if (options.outputFormat == OutputFormat::Unknown) {
        if (named == OutputFormat::Unknown) {
            error = "output " + options.output +
                    ": the name does not tell the format (.png .jpg .y4m, raw .yuv .nv21 .nv12 "
                    ".yv12 .raw, or - for a stream); give --format y4m|raw|png|jpg";
            return false;
        }
        options.outputFormat = named;
    } else if (named != OutputFormat::Unknown && named != options.outputFormat &&
               options.output != "-") {
        error = "--format contradicts the name of the output " + options.output;
        return false;
    }
    // From here on a non-empty `output` never means raw frames: they have one destination,
    // rawOutput, and a raw -o moves there. Two raw destinations are refused, since the move would
    // overwrite the first.
    if (options.outputFormat == OutputFormat::Raw) {
        if (!options.rawOutput.empty()) {
            error = "-o " + options.output + " and --raw-out " + options.rawOutput +
                    " both name raw frames; give one";
            return false;
        }
        options.rawOutput = options.output;
        options.output.clear();
    }
    // Has to follow the move above. "-o - --format raw" has its dash in rawOutput by now and an
    // empty output, so it is not mistaken for two writers on standard output.
    if (options.output == "-" && options.rawOutput == "-") {
        error = "-o - and --raw-out - both name standard output";
        return false;
    }
    return true;
}

using Setter = std::function<bool(const std::string&)>;
using Setters = std::map<std::string, Setter>;

// The setter keeps a reference to the field, so the options object must outlive it. Text is taken
// as it stands, even when empty: checkRun() treats an empty input, output or filter like a missing
// one.
Setter textSetter(std::string& field) {
    return [&field](const std::string& v) {
        field = v;
        return true;
    };
}

// The options of the input that take a value, each with what it sets in `result`.
Setters inputOptions(FilterOptions& result, std::string& error) {
    // The lambdas are called after this function has returned. That works because `result` and
    // `error` are references themselves, so the captures reach the caller's objects, which must
    // live as long as the map.
    return {
        {"--input", textSetter(result.input)},
        {"--layout",
         [&](const std::string& v) {
             // Records that the option was named, so that a chosen value can be told from a
             // default. It may be set before the value is parsed because a failure discards the
             // whole result.
             result.layoutGiven = true;
             return parseLayout(v, result.layout, error);
         }},
        {"--range",
         [&](const std::string& v) {
             if (v != "full" && v != "limited") {
                 error = "--range: " + quoted(v) + " is not full or limited";
                 return false;
             }
             // limitedRange alone could not tell "full" from no option at all, and the help gives
             // different defaults for different inputs, so the choice is recorded separately.
             result.rangeGiven = true;
             result.limitedRange = v == "limited";
             return true;
         }},
        {"--size",
         [&](const std::string& v) {
             result.sizeGiven = true;
             return parseSize(v, result.width, result.height, error);
         }},
        {"--stride",
         [&](const std::string& v) {
             // Only 1 to 65536 is tested, with no comparison to the width, since --size may still
             // follow on the command line.
             return parseInt("--stride", v, 1, kMaxDimension, result.stride, error);
         }},
        {"--scanline",
         [&](const std::string& v) {
             return parseInt("--scanline", v, 1, kMaxDimension, result.scanline, error);
         }},
    };
}

// The options of the filter that take a value.
Setters filterOptions(FilterOptions& result, std::string& error) {
    return {
        {"--lut-dir", textSetter(result.lutDir)},
        {"--filter", textSetter(result.filter)},
        {"--flags",
         [&](const std::string& v) {
             long long flags = 0;
             // The upper bound UINT_MAX fits a long long, so a larger or a negative number is
             // refused before the cast could wrap it.
             if (!parseInteger("--flags", v, 0, UINT_MAX, flags, error)) {
                 return false;
             }
             // Bits are added, not replaced, so --flags and the effect switches combine in either
             // order: with the values in the help, "--flags 1 --sprites" gives 9. A later --flags
             // 0 clears nothing.
             result.flags |= static_cast<unsigned int>(flags);
             return true;
         }},
        {"--orientation",
         [&](const std::string& v) {
             int code = 0;
             if (!parseInt("--orientation", v, 0, 3, code, error)) {
                 return false;
             }
             // The cast checks nothing itself; the range 0 to 3 tested above is what keeps other
             // numbers out of the enum.
             result.orientation = static_cast<DEVICE_ORIENTATION>(code);
             return true;
         }},
        {"--intensity",
         [&](const std::string& v) {
             if (!parseFloat("--intensity", v, result.intensity, error)) {
                 return false;
             }
             // NaN would slip through both comparisons, being neither below 0 nor above 1, but
             // parseFloat() has already refused it.
             if (result.intensity < 0.0f || result.intensity > 1.0f) {
                 error = "--intensity: " + v + " is outside 0 to 1";
                 return false;
             }
             return true;
         }},
        {"--vignette",
         [&](const std::string& v) {
             // checkRun() reads this mark to refuse a vignette together with effect bits.
             result.vignetteGiven = true;
             return parseVignette(v, result.vignette, error);
         }},
        {"--glitch-seed",
         [&](const std::string& v) {
             // Any int is a valid seed, so no value is left over to mean "not given"; this mark
             // carries that instead.
             result.glitchSeedGiven = true;
             return parseInt("--glitch-seed", v, INT_MIN, INT_MAX, result.glitchSeed, error);
         }},
        {"--zorbel-seed",
         [&](const std::string& v) {
             result.zorbelSeedGiven = true;
             // The two seeds are set together or not at all. parseZorbelSeed() returns no reason,
             // so the message is written here.
             if (!FilterOptions::parseZorbelSeed(v, result.zorbelSpriteSeed,
                                                 result.zorbelGlitchSeed)) {
                 error = "--zorbel-seed: " + v +
                         " is not a seed such as {\"s\":1500,\"g\":7} (integers s and g)";
                 return false;
             }
             return true;
         }},
        {"--optimization",
         [&](const std::string& v) {
             int level = 0;
             if (!parseInt("--optimization", v, 0, 1, level, error)) {
                 return false;
             }
             result.optimization = static_cast<OPTIMIZATION_LEVEL>(level);
             return true;
         }},
    };
}

// The options of the output that take a value.
Setters outputOptions(FilterOptions& result, std::string& error) {
    return {
        {"--output", textSetter(result.output)},
        {"--raw-out", textSetter(result.rawOutput)},
        {"--format",
         [&](const std::string& v) { return parseFormat(v, result.outputFormat, error); }},
        {"--frames",
         [&](const std::string& v) {
             return parseInt("--frames", v, 1, kMaxFrames, result.frames, error);
         }},
        {"--fps",
         [&](const std::string& v) {
             result.fpsGiven = true;
             return parseRate(v, result.fpsNumerator, result.fpsDenominator, error);
         }},
    };
}

// Every option that takes a value.
Setters valuedOptions(FilterOptions& result, std::string& error) {
    Setters valued = inputOptions(result, error);
    // merge() moves only entries whose name is not in the target yet, so a name used in two groups
    // would keep the setter of the earlier one. The three groups share no name, and a new option
    // has to keep it so.
    valued.merge(filterOptions(result, error));
    valued.merge(outputOptions(result, error));
    return valued;
}

// One word of the command line: --name=value is split, a short name becomes its long one.
struct Argument {
    std::string name;
    std::string value;
    // Tells "--output=" with an empty value from a bare "--output": only the bare form takes the
    // next word as its value.
    bool hasValue = false;
};

Argument argumentOf(const std::string& word) {
    static const std::map<std::string, std::string> shortNames = {
        {"-i", "--input"}, {"-o", "--output"}, {"-h", "--help"}};
    Argument argument{word, "", false};
    const size_t equals = word.find('=');
    // Long options alone are split, at the first equals sign, so "--input=a=b.png" keeps "a=b.png"
    // as its value. "-i=x" stays whole, matches no short name and ends as an unknown option.
    if (word.compare(0, 2, "--") == 0 && equals != std::string::npos) {
        argument.value = word.substr(equals + 1);
        argument.name = word.substr(0, equals);
        argument.hasValue = true;
    }
    const auto shortName = shortNames.find(argument.name);
    if (shortName != shortNames.end()) {
        argument.name = shortName->second;
    }
    return argument;
}

// --demo with its optional folder: its own value, or a following word that is not an option.
bool readDemo(int argc, const char* const* argv, int& i, const Argument& argument,
              FilterOptions& result, std::string& error) {
    result.demo = true;
    // A following word counts as the folder only if it is not empty and does not start with a
    // dash, so "--demo --lut-dir tables" keeps the default folder. A folder whose name starts with
    // a dash has to be written as --demo=-name.
    if (argument.hasValue) {
        result.demoDir = argument.value;
    } else if (i + 1 < argc && argv[i + 1][0] != '-' && argv[i + 1][0] != '\0') {
        // `i` is the loop index of readArguments(); moving it on keeps the folder from being read
        // again as an option.
        result.demoDir = argv[++i];
    }
    // This is where "--demo=" ends. An empty word after a bare --demo is not consumed above and is
    // refused later as an unknown option.
    if (result.demoDir.empty()) {
        error = "--demo: the folder name is empty";
        return false;
    }
    return true;
}

// An option without a value; false when there is none of that name.
bool setSwitch(const std::string& name, FilterOptions& result) {
    static const std::map<std::string, unsigned int> flagSwitches = {
        {"--bloom", KARVEX_EFFECT_BLOOM},
        {"--glitch", KARVEX_EFFECT_GLITCH},
        {"--fringing", KARVEX_EFFECT_FRINGING},
        {"--sprites", KARVEX_EFFECT_SPRITES}};
    // Pointers to members let one table serve the plain switches: a new one needs a bool field and
    // a line here. The effect switches have their own table because they share the bits of
    // `flags`.
    static const std::map<std::string, bool FilterOptions::*> switches = {
        {"--two-buffers", &FilterOptions::twoBuffers},
        {"--verbose", &FilterOptions::verbose},
        {"--progress", &FilterOptions::progress},
        {"--quiet", &FilterOptions::quiet},
        {"--help", &FilterOptions::help},
        {"--version", &FilterOptions::version}};
    const auto flag = flagSwitches.find(name);
    if (flag != flagSwitches.end()) {
        result.flags |= flag->second;
        return true;
    }
    const auto found = switches.find(name);
    if (found == switches.end()) {
        return false;
    }
    // Switches can only be turned on, so repeating one changes nothing.
    result.*(found->second) = true;
    return true;
}

// Reads every argument into `result`; `filterOptionGiven` tells whether one was given beyond
// --demo, --lut-dir, --verbose, --help and --version.
bool readArguments(int argc, const char* const* argv, FilterOptions& result,
                   bool& filterOptionGiven, std::string& error) {
    // The setters write as the loop runs, so the last of several equal options wins, apart from
    // --flags, which adds its bits.
    const Setters valued = valuedOptions(result, error);
    filterOptionGiven = false;
    for (int i = 0; i < argc; ++i) {
        Argument argument = argumentOf(argv[i]);
        const std::string& name = argument.name;
        // Every other name counts, --quiet and --progress included. checkRun() uses this to refuse
        // such options beside --demo.
        if (name != "--demo" && name != "--lut-dir" && name != "--verbose" && name != "--help" &&
            name != "--version") {
            filterOptionGiven = true;
        }
        // Handled before the table of valued options because its value is optional, while an
        // option in that table must have one.
        if (name == "--demo") {
            if (!readDemo(argc, argv, i, argument, result, error)) {
                return false;
            }
            continue;
        }
        const auto setter = valued.find(name);
        if (setter != valued.end()) {
            // The next word is taken whatever it looks like. That lets "-i -" name standard input,
            // but it also means that "--input --quiet" looks for a file called --quiet.
            if (!argument.hasValue) {
                if (i + 1 >= argc) {
                    error = name + " needs a value";
                    return false;
                }
                argument.value = argv[++i];
            }
            if (!setter->second(argument.value)) {
                return false;
            }
            continue;
        }
        // Valued options have been dealt with above, so "--quiet=1" is refused here instead of
        // losing its value unnoticed.
        if (argument.hasValue) {
            error = "option " + name + " takes no value";
            return false;
        }
        if (!setSwitch(name, result)) {
            error = "unknown option " + quoted(argv[i]) + " (see --help)";
            return false;
        }
    }
    return true;
}

// What a run needs beyond the single options: an input, an output, a filter, and options
// that agree with each other.
bool checkRun(FilterOptions& result, bool filterOptionGiven, std::string& error) {
    // Help and version take precedence: "--demo --sprites --help" still prints the help instead of
    // failing.
    if (result.demo && !result.help && !result.version && filterOptionGiven) {
        error = "--demo [DIR] takes no other options than --lut-dir (see --help)";
        return false;
    }
    // These three need no input, output or filter, so they leave before those tests, and
    // settleOutputFormat() does not run for them.
    if (result.help || result.version || result.demo) {
        return true;
    }
    if (result.input.empty()) {
        error = "no input: give -i INPUT, or - for standard input (see --help)";
        return false;
    }
    if (result.output.empty() && result.rawOutput.empty()) {
        error = "no output: give -o OUTPUT (.png .jpg .y4m .yuv, or - for a stream on "
                "standard output) or --raw-out FILE (see --help)";
        return false;
    }
    // This is the step that changes `result`: afterwards a raw -o stands in rawOutput. It relies
    // on the test above, which made sure that at least one output is named.
    if (!settleOutputFormat(result, error)) {
        return false;
    }
    if (result.progress && result.quiet) {
        error = "--progress and --quiet contradict each other";
        return false;
    }
    // `flags` is complete only once all words have been read, so the conflict is found in whatever
    // order the options came. "--flags 0" sets no bit and goes with a vignette.
    if (result.vignetteGiven && result.flags != 0) {
        error = "--vignette selects the filter without effects; it cannot be combined "
                "with --flags or the effect switches";
        return false;
    }
    // Tests only that a name was given; whether the table exists in the folder is not looked at
    // here.
    if (result.filter.empty()) {
        error = "no filter: give --filter ID, a table file in " + result.lutDir;
        return false;
    }
    return true;
}

// The help text, section by section.
constexpr const char* s_usageSynopsis =
    R"(usage: karvex-filter -i INPUT -o OUTPUT --filter ID [options]
       karvex-filter --demo [DIR]   the demo gallery, written into DIR (default out): every
                                    table, each effect, and sprite and glitch sequences
       karvex-filter --help | --version

  ffmpeg -i clip.mp4 -f yuv4mpegpipe - |
      karvex-filter -i - -o - --filter warm.cube.rgb.bin --sprites | ffmpeg -i - out.mp4

)";
constexpr const char* s_usageInput = R"(Input
  -i, --input FILE           a PNG or JPEG photo, a YUV4MPEG2 stream (.y4m, or any file that
                             starts with its header), or raw YUV 4:2:0 frames (.yuv .raw .nv21
                             .nv12 .yv12, or any file given with --size); - is standard input
      --layout nv21|nv12|yv12|i420
                             byte layout of raw frames, read and written; nv21, nv12 and yv12
                             go to the engine as they are, i420 (ffmpeg's yuv420p) as nv21.
                             Default: .yuv i420, .raw nv21, .nv21 .nv12 .yv12 their own;
                             streams and photos reach the engine as nv21
      --size WxH             visible size of raw frames (even, but any size for i420)
      --stride S             bytes from one row to the next of the engine's frames (default:
                             the width)
      --scanline L           rows before their chroma data, even (default: the height)
      --range full|limited   colour range of raw frames, or of a stream whose header does not
                             state it. Default: limited for YUV4MPEG2 streams without
                             XCOLORRANGE and for i420 frames, as ffmpeg takes them; full for
                             nv21, nv12 and yv12 frames, as cameras make them
  A photo is converted with the engine's full-range constants; with an odd size its last
  column or row is dropped (and, for yv12, rows up to a multiple of 4). A raw file of N frames
  is N frames. A YUV4MPEG2 stream gives size, rate and colour range: progressive 4:2:0 only
  (C420jpeg, C420mpeg2, C420paldv, C420). Streams and i420 frames of an odd size are padded
  to an even one for the engine (yv12: a height that is a multiple of 4) and cropped back.
  The engine works in full range: limited-range frames are expanded before it and put back
  after; codes outside video range (below 16, above 235, chroma above 240) come back clipped.
  Frames beyond what the engine can take on this GL are refused with its reason before any
  frame is read.

)";
// Ends in the middle of a line: usage() puts the default folder after it, and the next section
// starts with the closing parenthesis. The three have to stay in this order.
constexpr const char* s_usageFilterHead = R"(Filter
      --lut-dir DIR          folder of the lookup tables (default: )";
// The first character is the parenthesis that closes the default folder. It is plain text, because
// a raw string ends only where a parenthesis is followed directly by a quote.
constexpr const char* s_usageFilter = R"()
      --filter ID            table file name in that folder, e.g. p4_1.cube.rgb.bin
      --flags N              effect bits: 1 bloom, 2 glitch, 4 fringing, 8 sprites
      --bloom --glitch --fringing --sprites
                             add one effect bit each
      --orientation 0..3     device orientation code
      --intensity F          strength of the table, 0 to 1 (default 1)
      --vignette A,F,H,E,R,S vignette amount, feather, highlights, exposure, roundness, size
                             (replaces a preset's vignette; selects without effects)
      --glitch-seed N        fixed glitch configuration
      --zorbel-seed JSON     sprite seed, e.g. {"s":1500,"g":7}: timeline position in ms and
                             glitch seed
      --optimization 0|1     effect renderer strategy (1: MTK devices)
      --two-buffers          hand each frame over as separate Y and chroma buffers

)";
// Percent signs stand here just as the user sees them, %% included, because main() prints the text
// with fputs(); as a printf format it would come out wrong. Quoted samples must not put a quote
// right after a closing parenthesis, which would end the string.
constexpr const char* s_usageOutput = R"(Output
  -o, --output FILE          .png or .jpg/.jpeg: a picture of each frame; .y4m: a YUV4MPEG2
                             stream; - : a YUV4MPEG2 stream on standard output; .yuv .raw
                             .nv21 .nv12 .yv12: raw frames, as --raw-out
      --format y4m|raw|png|jpg
                             what -o writes when its name does not tell (/dev/null, a FIFO)
      --raw-out FILE         the filtered raw frames, one after the other, in the layout its
                             extension names (.yuv: i420 unless --layout says otherwise),
                             else in --layout or the input's; - is standard output; a name
                             with %d writes one file per frame. nv21, nv12 and yv12 frames
                             keep the engine's padding and even size, i420 frames the input's
      --frames N             N frames of a photo (default 1); at most N frames of a stream
      --fps F                frame rate of a photo's or raw frames' sequence: 25, 29.97 or
                             30000/1001 (default 30)
  One of -o and --raw-out is needed; standard output may not be a terminal. With more than
  one frame, or a name that holds %d (or %04d and the like), every picture name is numbered
  from 1: "seq-%03d.png" gives seq-001.png, seq-002.png ...; a name without it gets the
  number before its extension: "seq.png" gives seq-0001.png, seq-0002.png ... . A stream of
  one frame gives one picture of the name as it stands. Write %% for a percent sign in a
  numbered name; a .y4m name holds no %d. Frame k carries the time S + (k - 1) * 1000 / F ms,
  S being the "s" of --zorbel-seed (default 1), F the rate: the sprite timeline stands there,
  and glitch blocks without a glitch seed (--glitch-seed, or the "g" of --zorbel-seed) change
  every 100 ms through a fixed series, so every run gives the same frames. Regular files are
  replaced only when complete, keep their permissions, and are not replaced when read-only;
  links are followed, FIFOs and devices written through.

      --progress             show the progress on standard error (default: when it is a
                             terminal)
      --quiet                no progress and no notes
      --verbose              print the engine's log lines and the GL renderer
  -h, --help                 this text
      --version              the engine's version
  A frame that the engine leaves unfiltered ends the run with an error naming the frame.
  Exit status: 0 done, 1 the run failed, 2 the command line is wrong.
)";

} // namespace

// Both members are required: {"s":1500,"g":7} gives 1500 and 7, while a missing g or a fraction
// such as 7.5 is refused. Further members are ignored. The outputs are written only after all
// tests, so a refused text leaves them as they were.
bool FilterOptions::parseZorbelSeed(const std::string& text, int64_t& spriteSeed, int& glitchSeed) {
    rapidjson::Document document;
    // The iterative parser keeps its nesting on the heap: a deeply nested seed cannot
    // overflow the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
    // The object test must come before FindMember(), which RapidJSON allows on objects only; a
    // text such as 15 is valid JSON but has no members.
    if (document.HasParseError() || !document.IsObject()) {
        return false;
    }
    const auto s = document.FindMember("s");
    const auto g = document.FindMember("g");
    // The end tests come first because the end iterator must not be dereferenced. s may use 64
    // bits, but g has to fit an int: 3000000000 is accepted for s and refused for g.
    if (s == document.MemberEnd() || g == document.MemberEnd() || !s->value.IsInt64() ||
        !g->value.IsInt()) {
        return false;
    }
    spriteSeed = s->value.GetInt64();
    glitchSeed = g->value.GetInt();
    return true;
}

// The counterpart of parseZorbelSeed(): 1500 and 7 give {"s":1500,"g":7}, so member names have to
// change in both. Only integers are inserted, so nothing needs escaping.
std::string FilterOptions::makeZorbelSeed(int64_t spriteSeed, int glitchSeed) {
    return "{\"s\":" + std::to_string(spriteSeed) + ",\"g\":" + std::to_string(glitchSeed) + "}";
}

// Expects the words without the program name, as main() passes argc - 1 and argv + 1; otherwise
// the program name would be read as an option.
bool FilterOptions::parse(int argc, const char* const* argv, const std::string& defaultLutDir,
                          FilterOptions& options, std::string& error) {
    FilterOptions result;
    // Set before the words are read, so that --lut-dir can replace it.
    result.lutDir = defaultLutDir;
    bool filterOptionGiven = false;
    // checkRun() must wait until readArguments() has seen every word, since it compares options
    // that may come in any order.
    if (!readArguments(argc, argv, result, filterOptionGiven, error) ||
        !checkRun(result, filterOptionGiven, error)) {
        return false;
    }
    options = result;
    return true;
}

std::string FilterOptions::usage(const std::string& defaultLutDir) {
    return std::string(s_usageSynopsis) + s_usageInput + s_usageFilterHead + defaultLutDir +
           s_usageFilter + s_usageOutput;
}

} // namespace karvex::tools
