// The chroma-row helper that completes a staged chroma plane: rows the frame did not fill repeat
// the row above, and a plane the frame filled no row of is neutral. Both roads stage YV12 chroma
// through it where the layout has no room for the last rows (frames of 6 and 2 rows).
#include "yuv/ChromaLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

namespace {

constexpr unsigned kColumns = 8;
// Rows are padded, and the padding must stay.
constexpr unsigned kStride = kColumns + 3;
constexpr uint8_t kPadding = 0xEE;

struct HelperCase {
    const char* name;
    unsigned height;    // of the YV12 frame
    unsigned extracted; // chroma rows its layout carries
    unsigned rows;      // chroma rows of the staged plane
};

void PrintTo(const HelperCase& c, std::ostream* out) {
    *out << c.name;
}

class ChromaRowHelperTest : public testing::TestWithParam<HelperCase> {};

TEST_P(ChromaRowHelperTest, MissingRowsRepeatTheRowAboveOrAreNeutral) {
    const HelperCase& c = GetParam();
    EXPECT_EQ(karvex::chroma::extractedRows(YV12, c.height), c.extracted);
    EXPECT_EQ(karvex::chroma::chromaRows(c.height), c.rows);
    std::vector<uint8_t> plane(kStride * c.rows, kPadding);
    for (unsigned r = 0; r < c.extracted; ++r) {
        for (unsigned i = 0; i < kColumns; ++i) {
            plane[r * kStride + i] = static_cast<uint8_t>(40 + 17 * r + 3 * i);
        }
    }
    // What an earlier frame left in the rows to complete.
    for (unsigned r = c.extracted; r < c.rows; ++r) {
        for (unsigned i = 0; i < kColumns; ++i) {
            plane[r * kStride + i] = 7;
        }
    }
    karvex::chroma::fillMissingRows(plane.data(), kStride, kColumns, c.extracted, c.rows);
    for (unsigned r = 0; r < c.rows; ++r) {
        const unsigned source = c.extracted == 0 ? 0 : std::min(r, c.extracted - 1);
        for (unsigned i = 0; i < kStride; ++i) {
            const uint8_t want = i >= kColumns ? kPadding
                                 : c.extracted == 0
                                     ? 128
                                     : static_cast<uint8_t>(40 + 17 * source + 3 * i);
            EXPECT_EQ(plane[r * kStride + i], want) << "row " << r << ", byte " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Yv12Heights, ChromaRowHelperTest,
                         testing::Values(HelperCase{"NoneExtractedHeight2", 2, 0, 1},
                                         HelperCase{"NoneExtractedHeight3", 3, 0, 2},
                                         HelperCase{"SomeExtractedHeight6", 6, 2, 3},
                                         HelperCase{"SomeExtractedHeight7", 7, 2, 4},
                                         HelperCase{"AllExtractedHeight8", 8, 4, 4}),
                         [](const testing::TestParamInfo<HelperCase>& info) {
                             return info.param.name;
                         });

} // namespace
