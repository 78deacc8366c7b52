/*
 * Checks the two compiled-in images and the generated sample tables by measuring their content,
 * not by comparing them with stored copies. The grain is tested through statistics: channelStats()
 * measures one channel at a time, and the test then compares the channels with each other. The
 * overlay and the identity table are scanned once while violations are counted, so a failure gives
 * one number instead of a message per pixel. The table checks and readFile() are compiled only
 * when KARVEX_LUT_DIR is defined; otherwise that test is skipped.
 */
#include "engine/FilterImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Both images are square, so each width also serves as the height.
constexpr int skGrain = FilterImages::kFilmGrainWidth;
constexpr int skOverlay = FilterImages::kOverlayWidth;

// The exact lowest and highest value expected in one channel; index is the byte offset within an
// RGBA texel.
struct GrainChannel {
    int index;
    int low;
    int high;
};

// Statistics of one channel of the grain image.
struct ChannelStats {
    // The extremes start at the opposite ends of the range, so the first texel replaces both.
    int low = 255;
    int high = 0;
    double mean = 0;
    double deviation = 0;
    // Correlation with the right-hand neighbour, wrapping at the last column.
    double neighbourCorrelation = 0;
    // Mean absolute difference of neighbours across the wrap seam, and inside the image.
    double seamStep = 0;
    double innerStep = 0;
};

// Does no wrapping or range check: x and y must lie inside the image, and the caller wraps x
// itself.
int grainAt(const unsigned char* grain, int x, int y, int channel) {
    return grain[(static_cast<size_t>(y) * skGrain + x) * 4 + channel];
}

// Takes two passes, because the covariance with the neighbour needs the mean of the whole channel
// first. The channel must not be constant, since its variance is used as a divisor.
ChannelStats channelStats(const unsigned char* grain, int channel) {
    ChannelStats stats;
    const double count = double(skGrain) * skGrain;
    double sum = 0;
    double squares = 0;
    for (int y = 0; y < skGrain; ++y) {
        for (int x = 0; x < skGrain; ++x) {
            const int v = grainAt(grain, x, y, channel);
            stats.low = std::min(stats.low, v);
            stats.high = std::max(stats.high, v);
            sum += v;
            squares += double(v) * v;
        }
    }
    stats.mean = sum / count;
    const double variance = squares / count - stats.mean * stats.mean;
    stats.deviation = std::sqrt(variance);

    double covariance = 0;
    double seam = 0;
    double inner = 0;
    for (int y = 0; y < skGrain; ++y) {
        for (int x = 0; x < skGrain; ++x) {
            const int v = grainAt(grain, x, y, channel);
            // At the last column, 1023, the neighbour is column 0 of the same row, as with a
            // repeating texture.
            const int right = grainAt(grain, (x + 1) % skGrain, y, channel);
            covariance += (v - stats.mean) * (right - stats.mean);
            (x == skGrain - 1 ? seam : inner) += std::abs(v - right);
        }
    }
    // With wrapping, each texel is the right-hand neighbour of exactly one other, so both sides
    // share the same mean and variance and one division by the variance normalises the result.
    stats.neighbourCorrelation = covariance / count / variance;
    stats.seamStep = seam / skGrain;
    // Each row has one pair across the seam and 1023 inside, so the two sums are divided by 1024
    // and by 1047552.
    stats.innerStep = inner / (count - skGrain);
    return stats;
}

TEST(FilterImagesTest, FilmGrainHoldsFourTileableNoiseFieldsCentredOn128) {
    static_assert(FilterImages::kFilmGrainBytes == 4194304, "1024 x 1024 RGBA");
    const unsigned char* grain = FilterImages::filmGrain();
    ASSERT_NE(nullptr, grain);
    EXPECT_EQ(grain, FilterImages::filmGrain()) << "the image is inflated once and kept";

    // Red and green span the full range, blue and alpha a softer one.
    const GrainChannel channels[] = {{0, 0, 255}, {1, 0, 255}, {2, 23, 233}, {3, 23, 233}};
    for (const GrainChannel& channel : channels) {
        SCOPED_TRACE("channel " + std::to_string(channel.index));
        const ChannelStats stats = channelStats(grain, channel.index);
        EXPECT_EQ(channel.low, stats.low);
        EXPECT_EQ(channel.high, stats.high);
        EXPECT_NEAR(128.0, stats.mean, 0.5);
        // Wide enough to reach both ends, not so wide that the ends pile up.
        EXPECT_GT(stats.deviation, (channel.high - channel.low) / 8.0);
        EXPECT_LT(stats.deviation, (channel.high - channel.low) / 5.0);
        // Grain-like: neighbours are related, but far from a smooth surface.
        EXPECT_GT(stats.neighbourCorrelation, 0.1);
        EXPECT_LT(stats.neighbourCorrelation, 0.7);
        // Tileable: the seam of GL_REPEAT looks like any other step between neighbours.
        EXPECT_NEAR(stats.innerStep, stats.seamStep, stats.innerStep * 0.1);
    }

    // The fields are independent of each other.
    double sums[4] = {};
    for (size_t i = 0; i < FilterImages::kFilmGrainBytes; ++i) {
        sums[i % 4] += grain[i];
    }
    const double count = double(skGrain) * skGrain;
    for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b) {
            double covariance = 0;
            double varianceA = 0;
            double varianceB = 0;
            for (size_t p = 0; p < FilterImages::kFilmGrainBytes; p += 4) {
                const double da = grain[p + a] - sums[a] / count;
                const double db = grain[p + b] - sums[b] / count;
                covariance += da * db;
                varianceA += da * da;
                varianceB += db * db;
            }
            EXPECT_LT(std::abs(covariance / std::sqrt(varianceA * varianceB)), 0.02)
                << "channels " << a << " and " << b;
        }
    }
}

TEST(FilterImagesTest, OverlayIsOpaqueBlackInTheMiddleWithAWarmEdgeLight) {
    static_assert(FilterImages::kOverlayBytes == 4000000, "1000 x 1000 RGBA");
    const unsigned char* overlay = FilterImages::overlay();
    ASSERT_NE(nullptr, overlay);
    EXPECT_EQ(overlay, FilterImages::overlay());

    int maxima[3] = {};
    int translucent = 0;
    int cold = 0;
    int litCentre = 0;
    int darkEdge = 0;
    for (int y = 0; y < skOverlay; ++y) {
        for (int x = 0; x < skOverlay; ++x) {
            const unsigned char* p = overlay + (static_cast<size_t>(y) * skOverlay + x) * 4;
            for (int c = 0; c < 3; ++c) {
                maxima[c] = std::max(maxima[c], int(p[c]));
            }
            // The comparison adds 0 or 1, so each counter ends as the number of pixels that break
            // its rule.
            translucent += p[3] != 255;
            // Warm everywhere: red at least green, green at least blue.
            cold += p[0] < p[1] || p[1] < p[2];
            // The middle fifth of each axis is untouched by a screen blend.
            const bool centre = std::abs(x - skOverlay / 2) < skOverlay / 5 &&
                                std::abs(y - skOverlay / 2) < skOverlay / 5;
            litCentre += centre && (p[0] | p[1] | p[2]) != 0;
            const bool edge = x == 0 || y == 0 || x == skOverlay - 1 || y == skOverlay - 1;
            // Testing red is enough for the brightness of the border, since the warm rule above
            // makes it the largest of the three colours.
            darkEdge += edge && p[0] < 60;
        }
    }
    EXPECT_EQ(0, translucent);
    EXPECT_EQ(0, cold);
    EXPECT_EQ(0, litCentre);
    EXPECT_EQ(0, darkEdge) << "the light runs along all four edges";
    EXPECT_NEAR(87, maxima[0], 2);
    EXPECT_NEAR(86, maxima[1], 2);
    EXPECT_NEAR(86, maxima[2], 2);
}

#ifdef KARVEX_LUT_DIR
// Returns an empty vector when the file cannot be opened. The callers compare the size with the
// expected one, so a missing or shortened file fails there.
std::vector<unsigned char> readFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return bytes;
    }
    unsigned char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    std::fclose(file);
    return bytes;
}
#endif

TEST(FilterImagesTest, SampleTablesHaveTheirSizesAndIdentityKeepsEveryColour) {
#ifndef KARVEX_LUT_DIR
    GTEST_SKIP() << "this build does not generate the sample tables";
#else
    struct Table {
        const char* name;
        int edge;
    };
    const Table tables[] = {
        {"p4_1.cube.rgb.bin", 33},       {"p4_1b.cube.rgb.bin", 33},
        {"p4_1c.cube.rgb.bin", 33},      {"p4_3.cube.rgb.bin", 33},
        {"identity.cube.rgb.bin", 16},   {"warm.cube.rgb.bin", 32},
        {"cool.cube.rgb.bin", 32},       {"mono.cube.rgb.bin", 32},
        {"faded_film.cube.rgb.bin", 33}, {"teal_orange.cube.rgb.bin", 33},
    };
    for (const Table& table : tables) {
        const std::vector<unsigned char> bytes =
            readFile(std::string(KARVEX_LUT_DIR) + "/" + table.name);
        // Four bytes per entry: 16384 for edge 16, 131072 for 32 and 143748 for 33. Starting with
        // size_t keeps the whole product in that type.
        EXPECT_EQ(size_t(4) * table.edge * table.edge * table.edge, bytes.size()) << table.name;
    }

    const int n = 16;
    const std::vector<unsigned char> identity =
        readFile(std::string(KARVEX_LUT_DIR) + "/identity.cube.rgb.bin");
    // Fatal, because the loops below index the whole table and would read past the end of a
    // shorter file.
    ASSERT_EQ(size_t(4) * n * n * n, identity.size());
    int wrong = 0;
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                // Red varies fastest, then green, then blue; index i stands for i / (n - 1).
                const unsigned char* entry = &identity[((b * n + g) * n + r) * 4];
                // 255 / 15 is exactly 17, so the integer division loses nothing: index 5 stands
                // for 85 and index 15 for 255. The fourth byte is not compared.
                const int expected[3] = {r * 255 / (n - 1), g * 255 / (n - 1), b * 255 / (n - 1)};
                wrong +=
                    entry[0] != expected[0] || entry[1] != expected[1] || entry[2] != expected[2];
            }
        }
    }
    EXPECT_EQ(0, wrong);
#endif
}

} // namespace
