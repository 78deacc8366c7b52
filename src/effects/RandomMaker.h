#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The random numbers of the glitch effect. Every 128 numbers the source takes two fresh 32-bit
// words of entropy and mixes them into a batch of 128 words with the seed-sequence procedure;
// the numbers are handed out from the batch in order. There is no seed and no way to make the
// sequence repeat: a glitch configuration is reproduced through the glitch seed instead.
class RandomMaker {
public:
    // Fills both words with entropy; false when none can be had.
    using EntropySource = std::function<bool(uint32_t& a, uint32_t& b)>;

    // Reads its entropy from "/dev/urandom".
    RandomMaker();
    // Reads its entropy from the given source; an empty source counts as one that fails.
    explicit RandomMaker(EntropySource source);
    virtual ~RandomMaker();
    RandomMaker(const RandomMaker&) = delete;
    RandomMaker& operator=(const RandomMaker&) = delete;

    // One of the 35423 values k / 35423, k from 0 to 35422; never 1.
    float next();

private:
    void _fill();
    // Entropy words for a batch when the source fails: a generator seeded from the clock.
    void _fallbackWords(uint32_t& a, uint32_t& b);

    EntropySource device;
    std::vector<uint32_t> buffer;
    int index = 0;
    uint64_t fallbackState = 0;
    bool fallbackSeeded = false;
};
