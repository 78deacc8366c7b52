/*
 * Tests the .cube reader by a round trip. A mapping is sampled into .cube text by makeCube, parsed
 * into a LutTable, and expectTable evaluates the expected mapping at the table's own grid points
 * and compares the bytes. The mappings are chosen so that a wrong axis order, a wrong domain or
 * missing clamping changes the result. Malformed input is checked the other way round, by its
 * error message and by the table staying as it was.
 */
#include "lut/CubeReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

using karvex::tools::CubeReader;
using karvex::tools::LutTable;

namespace {

using Rgb = std::array<double, 3>;
using Mapping = std::function<Rgb(const Rgb&)>;

// .cube text: the header, then one line per entry of `edge`^3 grid points (red fastest) whose
// coordinates run over [domainMin, domainMax] on every axis.
std::string makeCube(int edge, const std::string& header, const Mapping& map,
                     const Rgb& domainMin = {0, 0, 0}, const Rgb& domainMax = {1, 1, 1}) {
    std::string text = header;
    char line[128];
    for (int b = 0; b < edge; ++b) {
        for (int g = 0; g < edge; ++g) {
            for (int r = 0; r < edge; ++r) {
                const int index[3] = {r, g, b};
                Rgb input;
                for (int c = 0; c < 3; ++c) {
                    // Dividing by edge - 1 puts the first and last points exactly on the domain's
                    // ends, so edge must be at least 2. With edge 5 over -1..1, index 2 gives 0.
                    input[c] = domainMin[c] + (domainMax[c] - domainMin[c]) * index[c] / (edge - 1);
                }
                const Rgb out = map(input);
                std::snprintf(line, sizeof(line), "%.6f %.6f %.6f\n", out[0], out[1], out[2]);
                text += line;
            }
        }
    }
    return text;
}

// On a false return, error holds the message that the tests print or inspect.
bool parse(const std::string& text, LutTable& table, std::string& error) {
    return CubeReader::parse(text.data(), text.size(), table, error);
}

int code(double value) {
    return static_cast<int>(std::lround(value * 255.0));
}

// Compares every entry with the mapping evaluated at the engine grid point, to `tolerance`.
void expectTable(const LutTable& table, int edge, const Mapping& expected, int tolerance) {
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(table.edge, edge);
    ASSERT_EQ(table.rgba.size(), size_t(edge) * edge * edge * 4);
    int worst = 0;
    for (int b = 0; b < edge; ++b) {
        for (int g = 0; g < edge; ++g) {
            for (int r = 0; r < edge; ++r) {
                // The grid runs over 0..1 whatever domain the file declared, because the parsed
                // table is expected on the unit grid.
                const Rgb input{double(r) / (edge - 1), double(g) / (edge - 1),
                                double(b) / (edge - 1)};
                const Rgb out = expected(input);
                // Red varies fastest, with four bytes per entry: for edge 5, the point r = 1, g =
                // 2, b = 3 starts at ((3 * 5 + 2) * 5 + 1) * 4 = 344.
                const uint8_t* entry = &table.rgba[((size_t(b) * edge + g) * edge + r) * 4];
                for (int c = 0; c < 3; ++c) {
                    // Keeping the largest difference yields one failure per table instead of one
                    // per byte.
                    worst = std::max(worst, std::abs(entry[c] - code(out[c])));
                }
                ASSERT_EQ(entry[3], 255);
            }
        }
    }
    EXPECT_LE(worst, tolerance);
}

const Mapping kIdentity = [](const Rgb& in) { return in; };

} // namespace

TEST(CubeReader, IdentityTablesKeepEveryGridPoint) {
    // Both sizes allow a tolerance of 0, since k/16 fits into the file's six decimals: 1/16 is
    // written as 0.062500 and gives code 16.
    for (int edge : {2, 17}) {
        SCOPED_TRACE(edge);
        LutTable table;
        std::string error;
        ASSERT_TRUE(parse(makeCube(edge, "LUT_3D_SIZE " + std::to_string(edge) + "\n", kIdentity),
                          table, error))
            << error;
        expectTable(table, edge, kIdentity, 0);
    }
}

TEST(CubeReader, ChannelOrderIsRedFastest) {
    // Each output channel follows a different input channel, scaled differently.
    const Mapping swap = [](const Rgb& in) { return Rgb{in[2], 0.5 * in[0], 0.25 + 0.5 * in[1]}; };
    LutTable table;
    std::string error;
    ASSERT_TRUE(parse(makeCube(5, "LUT_3D_SIZE 5\n", swap), table, error)) << error;
    // Full red alone, for example, must come out as (0, 0.5, 0.25), codes 0, 128 and 64;
    // blue-fastest reading would give other values there.
    expectTable(table, 5, swap, 0);
}

TEST(CubeReader, CommentsTitleBlankLinesAndLineEndingsAreIgnored) {
    const std::string plain = makeCube(2, "LUT_3D_SIZE 2\n", kIdentity);
    // Starts with a UTF-8 byte order mark and has a # inside the quoted title, which must not
    // upset the parse.
    std::string decorated = "\xEF\xBB\xBF# made by hand\r\nTITLE \"warm # look\"\r\n\r\n"
                            "  # indented comment\r\nLUT_3D_SIZE 2 # edge\r\n\t\r\n";
    // The plain header line is dropped because the decorated text already carries its own
    // LUT_3D_SIZE.
    const std::string body = plain.substr(plain.find('\n') + 1);
    size_t at = 0;
    // Each entry gets an indent, a trailing comment, a CRLF line end and a blank line after it.
    for (size_t end; (end = body.find('\n', at)) != std::string::npos; at = end + 1) {
        decorated += "  " + body.substr(at, end - at) + "\t# entry\r\n\r\n";
    }
    decorated.pop_back(); // no line end after the last entry
    decorated.pop_back();

    LutTable expected, table;
    std::string error;
    ASSERT_TRUE(parse(plain, expected, error)) << error;
    ASSERT_TRUE(parse(decorated, table, error)) << error;
    EXPECT_EQ(table.edge, 2);
    // Comparing with the plain file's table shows that the decoration changed no byte.
    EXPECT_EQ(table.rgba, expected.rgba);
}

TEST(CubeReader, DomainIsResampledOntoTheUnitGrid) {
    // The file samples a linear mapping over its domain; trilinear resampling reproduces a
    // linear mapping exactly, and engine inputs outside the domain take the domain's border.
    struct Case {
        int edge;
        const char* header;
        Rgb min;
        Rgb max;
    };
    // The first two cases declare one domain before and after the size, in opposite order, and
    // must agree. The third gives a single range for all axes. The last domain is narrower than
    // 0..1, so the outer grid points fall outside it.
    const Case cases[] = {
        {5, "DOMAIN_MIN -1 0 0.5\nDOMAIN_MAX 1 2 1.5\nLUT_3D_SIZE 5\n", {-1, 0, 0.5}, {1, 2, 1.5}},
        {5, "LUT_3D_SIZE 5\nDOMAIN_MAX 1 2 1.5\nDOMAIN_MIN -1 0 0.5\n", {-1, 0, 0.5}, {1, 2, 1.5}},
        {9, "LUT_3D_INPUT_RANGE -0.5 1.5\nLUT_3D_SIZE 9\n", {-0.5, -0.5, -0.5}, {1.5, 1.5, 1.5}},
        {4,
         "DOMAIN_MIN 0.25 0.25 0.25\nDOMAIN_MAX 0.75 0.75 0.75\nLUT_3D_SIZE 4\n",
         {0.25, 0.25, 0.25},
         {0.75, 0.75, 0.75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // Output stays inside 0..1 for every input of the domains above.
        const Mapping linear = [](const Rgb& in) {
            return Rgb{0.3 + 0.2 * in[0] + 0.1 * in[1], 0.2 + 0.3 * in[1], 0.25 + 0.4 * in[2]};
        };
        const Mapping clamped = [&c, &linear](const Rgb& in) {
            Rgb inside;
            for (int k = 0; k < 3; ++k) {
                // In the last case the engine input (0, 0, 0) is moved to 0.25 on each axis, so
                // red is expected as 0.3 + 0.05 + 0.025 = 0.375.
                inside[k] = std::clamp(in[k], c.min[k], c.max[k]);
            }
            return linear(inside);
        };
        LutTable table;
        std::string error;
        ASSERT_TRUE(parse(makeCube(c.edge, c.header, linear, c.min, c.max), table, error)) << error;
        // One code value for the six decimals of the file and the rounding of the result.
        expectTable(table, c.edge, clamped, 1);
    }
}

TEST(CubeReader, OutputValuesAreClampedToTheUnitRange) {
    // Red crosses both limits: inputs 0, 0.5 and 1 give -0.5, 0.5 and 1.5, expected as codes 0,
    // 128 and 255. Green lies below the range throughout and blue above it.
    const Mapping wide = [](const Rgb& in) { return Rgb{2 * in[0] - 0.5, -0.25, 1.75}; };
    const Mapping clamped = [&wide](const Rgb& in) {
        Rgb out = wide(in);
        for (double& v : out) {
            v = std::clamp(v, 0.0, 1.0);
        }
        return out;
    };
    LutTable table;
    std::string error;
    ASSERT_TRUE(parse(makeCube(3, "LUT_3D_SIZE 3\n", wide), table, error)) << error;
    expectTable(table, 3, clamped, 0);
}

TEST(CubeReader, MalformedFilesAreRejectedWithOneLine) {
    const std::string entries2 = makeCube(2, "", kIdentity);
    // The search starts before the final line end, so it finds the end of the seventh entry; the
    // text is kept up to and including that.
    const std::string seven = entries2.substr(0, entries2.rfind('\n', entries2.size() - 2) + 1);
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "missing LUT_3D_SIZE"},
        {"TITLE \"only a title\"\n# and a comment\n", "missing LUT_3D_SIZE"},
        {entries2, "line 1: table data before LUT_3D_SIZE"},
        {"LUT_1D_SIZE 16\n0 0 0\n", "line 1: 1D tables (LUT_1D_SIZE) are not supported"},
        {"LUT_3D_SIZE 2\nLUT_1D_INPUT_RANGE 0 1\n" + entries2,
         "line 2: 1D tables (LUT_1D_INPUT_RANGE)"},
        {"LUT_3D_SIZE 1\n0 0 0\n", "line 1: LUT_3D_SIZE \"1\" is out of range (2 to 256)"},
        {"LUT_3D_SIZE 257\n", "line 1: LUT_3D_SIZE \"257\" is out of range"},
        {"LUT_3D_SIZE 99999999999999\n", "out of range"},
        {"LUT_3D_SIZE -2\n", "out of range"},
        {"LUT_3D_SIZE 2.5\n", "line 1: LUT_3D_SIZE needs one whole number"},
        {"LUT_3D_SIZE\n", "LUT_3D_SIZE needs one whole number"},
        {"LUT_3D_SIZE 2 2\n", "LUT_3D_SIZE needs one whole number"},
        {"LUT_3D_SIZE 2\nLUT_3D_SIZE 2\n", "line 2: repeated LUT_3D_SIZE"},
        {"LUT_3D_SIZE 2\n" + seven, "LUT_3D_SIZE 2 needs 8 entries, found 7"},
        {"LUT_3D_SIZE 2\n" + entries2 + "1 1 1\n", "line 10: more than the 8 entries"},
        {"LUT_3D_SIZE 2\n0 0 0.5x\n", "line 2: bad number \"0.5x\""},
        {"LUT_3D_SIZE 2\n0 nan 0\n", "bad number \"nan\""},
        {"LUT_3D_SIZE 2\n0 0 1e999\n", "bad number"},
        {"LUT_3D_SIZE 2\n0,0,0\n", "line 2: expected three numbers, found 1"},
        {"LUT_3D_SIZE 2\n0 0 0 1\n", "expected three numbers, found 4"},
        {"LUT_3D_SIZE 2\nLUT_IN_VIDEO_RANGE\n", "line 2: unknown keyword \"LUT_IN_VIDEO_RANGE\""},
        {"LUT_3D_SIZE 2\n0 0 0\nTITLE \"late\"\n",
         "line 3: keyword \"TITLE\" after the table data"},
        {"LUT_3D_SIZE 2\nDOMAIN_MIN 0 0\n", "line 2: \"DOMAIN_MIN\" needs 3 numbers"},
        {"DOMAIN_MIN 0 1 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE 2\n" + entries2,
         "domain minimum must lie below the maximum"},
        {"LUT_3D_INPUT_RANGE 0 1\nDOMAIN_MIN 0 0 0\nLUT_3D_SIZE 2\n" + entries2,
         "LUT_3D_INPUT_RANGE and DOMAIN_MIN or DOMAIN_MAX"},
        {"LUT_3D_SIZE 2\n0 0 \x7f\x80\n", "line 2: bad number \"??\""},
    };
    for (const Case& c : cases) {
        // Shortens the trace, as some texts hold a whole table.
        SCOPED_TRACE(c.text.substr(0, 60));
        LutTable table;
        // A marker that no case declares as its size, so a parse that writes to the table before
        // failing shows up below.
        table.edge = 7;
        std::string error;
        EXPECT_FALSE(parse(c.text, table, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(table.edge, 7) << "a failed parse must leave the table alone";
    }
}
