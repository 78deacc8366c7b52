#include "effects/RandomMaker.h"

#include "LogRecorder.h"

#include "KarvexRender.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

using karvex::test::LogRecorder;

namespace {

constexpr int kBatch = 128;
constexpr uint32_t kModulus = 35423;

// The batch of 128 words made from the entropy words (a, b), written out step by step with the
// constants of a 128-word output: t = 7, p = 60, q = 67, m = 128.
std::vector<uint32_t> referenceBatch(uint32_t a, uint32_t b) {
    const int n = 128, s = 2, p = 60, q = 67, m = 128;
    const uint32_t v[2] = {a, b};
    std::vector<uint32_t> out(n, 0x8b8b8b8bu);
    auto at = [&](int k) -> uint32_t& { return out[((k % n) + n) % n]; };
    auto T = [](uint32_t x) { return x ^ (x >> 27); };
    for (int k = 0; k < m; ++k) {
        const uint32_t r = 1664525u * T(at(k) ^ at(k + p) ^ at(k - 1));
        at(k + p) += r;
        uint32_t r2 = r + static_cast<uint32_t>(k % n);
        if (k == 0) {
            r2 = r + s;
        } else if (k <= s) {
            r2 += v[k - 1];
        }
        at(k + q) += r2;
        at(k) = r2;
    }
    for (int k = m; k < m + n; ++k) {
        const uint32_t r = 1566083941u * T(at(k) + at(k + p) + at(k - 1));
        at(k + p) ^= r;
        const uint32_t r2 = r - static_cast<uint32_t>(k % n);
        at(k + q) ^= r2;
        at(k) = r2;
    }
    return out;
}

float toNumber(uint32_t word) {
    return static_cast<float>(word % kModulus) / static_cast<float>(kModulus);
}

// Hands out the given word pairs in turn, the last one again once they run out, and counts
// its calls.
struct ScriptedSource {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    int* calls;
    bool operator()(uint32_t& a, uint32_t& b) const {
        const size_t i = std::min(static_cast<size_t>(*calls), pairs.size() - 1);
        ++*calls;
        a = pairs[i].first;
        b = pairs[i].second;
        return true;
    }
};

TEST(RandomMakerTest, ReferenceBatchIsTheStandardSeedSequence) {
    // The reference above is the procedure of std::seed_seq, which the library defines
    // word for word.
    std::seed_seq sequence{0x12345678u, 0x9abcdef0u};
    std::vector<uint32_t> words(kBatch);
    sequence.generate(words.begin(), words.end());
    EXPECT_EQ(referenceBatch(0x12345678u, 0x9abcdef0u), words);
}

TEST(RandomMakerTest, NumbersFollowTheBatchesOfEachEntropyPair) {
    const std::vector<std::pair<uint32_t, uint32_t>> pairs = {
        {0x12345678u, 0x9abcdef0u}, {0u, 0u}, {0xffffffffu, 1u}};
    int calls = 0;
    RandomMaker maker(ScriptedSource{pairs, &calls});
    EXPECT_EQ(calls, 1);
    for (size_t batch = 0; batch < pairs.size(); ++batch) {
        const std::vector<uint32_t> words = referenceBatch(pairs[batch].first, pairs[batch].second);
        for (int i = 0; i < kBatch; ++i) {
            ASSERT_EQ(maker.next(), toNumber(words[i])) << "batch " << batch << " word " << i;
            // The 128th number of a batch is still its own; it leaves the next batch ready.
            ASSERT_EQ(calls, static_cast<int>(batch) + (i == kBatch - 1 ? 2 : 1));
        }
    }
}

TEST(RandomMakerTest, SameEntropyRepeatsWithPeriod128) {
    int calls = 0;
    RandomMaker maker(ScriptedSource{{{7u, 11u}}, &calls});
    std::vector<float> first;
    for (int i = 0; i < kBatch; ++i) {
        first.push_back(maker.next());
    }
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kBatch; ++i) {
            ASSERT_EQ(maker.next(), first[i]);
        }
    }
    EXPECT_EQ(calls, 4);
}

TEST(RandomMakerTest, FailingSourceFallsBackToTheClockAndLogsOnce) {
    const RandomMaker::EntropySource sources[] = {
        [](uint32_t&, uint32_t&) { return false; },
        RandomMaker::EntropySource(),
    };
    for (const RandomMaker::EntropySource& source : sources) {
        LogRecorder::clear();
        RandomMaker maker(source);
        std::set<float> seen;
        for (int i = 0; i < 4 * kBatch; ++i) {
            const float value = maker.next();
            ASSERT_GE(value, 0.0f);
            ASSERT_LT(value, 1.0f);
            seen.insert(value);
        }
        // Each batch is made from new words, so the numbers do not repeat every 128.
        EXPECT_GT(seen.size(), static_cast<size_t>(3 * kBatch));
        EXPECT_EQ(LogRecorder::countPrefix("RandomMaker: cannot read /dev/urandom"), 1u);
        EXPECT_EQ(LogRecorder::lines().size(), 1u);
        EXPECT_EQ(LogRecorder::lines()[0].priority, KARVEX_LOG_ERROR);
    }
}

TEST(RandomMakerTest, DeviceNumbersAreMultiplesOfTheStepBelowOne) {
    LogRecorder::clear();
    RandomMaker maker;
    std::set<float> seen;
    for (int i = 0; i < 1000; ++i) {
        const float value = maker.next();
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
        const double k = static_cast<double>(value) * kModulus;
        EXPECT_NEAR(k, std::round(k), 0.05);
        seen.insert(value);
    }
    EXPECT_GT(seen.size(), 900u);
    EXPECT_TRUE(LogRecorder::lines().empty());
}

} // namespace
