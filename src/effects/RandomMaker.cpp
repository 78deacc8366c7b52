/*
 * Turns two 32-bit words of entropy at a time into a stream of floats in [0, 1). A seed-sequence
 * mix spreads the two words over a batch of 128, and next() hands these out in order, refilling as
 * soon as the last one is taken. If the entropy source fails, a clock-seeded generator supplies
 * the two words, so callers see no error. The buffer and index change without a lock, so one
 * instance serves one thread at a time.
 */
#include "effects/RandomMaker.h"

#include "base/Log.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

constexpr size_t kBatchSize = 128;
constexpr uint32_t kModulus = 35423;
constexpr uint32_t kInitialWord = 0x8b8b8b8bu;
constexpr uint32_t kFirstMultiplier = 1664525u;
constexpr uint32_t kSecondMultiplier = 1566083941u;
constexpr const char* kDevicePath = "/dev/urandom";

// The entropy device, open for as long as its source is held.
class UrandomDevice {
public:
    UrandomDevice() : file(std::fopen(kDevicePath, "rb")) {}
    ~UrandomDevice() {
        if (file) {
            std::fclose(file);
        }
    }
    UrandomDevice(const UrandomDevice&) = delete;
    UrandomDevice& operator=(const UrandomDevice&) = delete;

    // A device that did not open and a read of fewer than four bytes both count as failure.
    bool read(uint32_t& word) { return file && std::fread(&word, sizeof(word), 1, file) == 1; }

private:
    std::FILE* file;
};

RandomMaker::EntropySource openDevice() {
    // std::function needs a copyable target, so the non-copyable device is shared; the last copy
    // of the source closes it.
    std::shared_ptr<UrandomDevice> device = std::make_shared<UrandomDevice>();
    return [device](uint32_t& a, uint32_t& b) { return device->read(a) && device->read(b); };
}

uint32_t mix(uint32_t x) {
    // Folds the top five bits onto the lowest five, which multiplication alone cannot do because
    // its carries only move upward.
    return x ^ (x >> 27);
}

// The seed-sequence procedure over the input words v, written into out.
void seedSequence(const uint32_t* v, size_t s, std::vector<uint32_t>& out) {
    const size_t n = out.size();
    if (n == 0) {
        return;
    }
    for (uint32_t& word : out) {
        word = kInitialWord;
    }
    // For the batch of 128 words this gives t = 7, p = 60, q = 67 and, with two input words, m =
    // 128.
    const size_t t = n >= 623 ? 11 : n >= 68 ? 7 : n >= 39 ? 5 : n >= 7 ? 3 : (n - 1) / 2;
    const size_t p = (n - t) / 2;
    const size_t q = p + t;
    const size_t m = s + 1 > n ? s + 1 : n;
    for (size_t k = 0; k < m; ++k) {
        const uint32_t r =
            kFirstMultiplier * mix(out[k % n] ^ out[(k + p) % n] ^ out[(k + n - 1) % n]);
        out[(k + p) % n] += r;
        uint32_t r2 = r;
        // With s = 2, step 0 adds the count 2, steps 1 and 2 add v[0] and v[1], and later steps
        // add only their position.
        if (k == 0) {
            r2 += static_cast<uint32_t>(s);
        } else if (k <= s) {
            r2 += static_cast<uint32_t>(k % n) + v[k - 1];
        } else {
            r2 += static_cast<uint32_t>(k % n);
        }
        out[(k + q) % n] += r2;
        out[k % n] = r2;
    }
    for (size_t k = m; k < m + n; ++k) {
        const uint32_t r =
            kSecondMultiplier * mix(out[k % n] + out[(k + p) % n] + out[(k + n - 1) % n]);
        out[(k + p) % n] ^= r;
        const uint32_t r2 = r - static_cast<uint32_t>(k % n);
        out[(k + q) % n] ^= r2;
        out[k % n] = r2;
    }
}

} // namespace

RandomMaker::RandomMaker() : RandomMaker(openDevice()) {}

RandomMaker::RandomMaker(EntropySource source)
    : device(std::move(source)), buffer(kBatchSize, 0), index(0) {
    // next() reads before it checks the index, so the first batch must exist from the start.
    _fill();
}

RandomMaker::~RandomMaker() = default;

float RandomMaker::next() {
    const uint32_t w = buffer[static_cast<size_t>(index)];
    ++index;
    if (index >= static_cast<int>(kBatchSize)) {
        _fill();
    }
    // The remainder is at most 35422, so the result stays below 1: a word of 70845 gives 35422 /
    // 35423, about 0.99997.
    return static_cast<float>(w % kModulus) / static_cast<float>(kModulus);
}

void RandomMaker::_fill() {
    uint32_t words[2] = {0, 0};
    // The source is asked again at each refill, so it can recover; after a partial failure both
    // words are replaced.
    if (!device || !device(words[0], words[1])) {
        _fallbackWords(words[0], words[1]);
    }
    seedSequence(words, 2, buffer);
    index = 0;
}

void RandomMaker::_fallbackWords(uint32_t& a, uint32_t& b) {
    // The clock is read and the error logged only once; later calls continue the same sequence.
    if (!fallbackSeeded) {
        KLOGE("RandomMaker: cannot read %s; random numbers come from a generator seeded from "
              "the clock",
              kDevicePath);
        fallbackState =
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        fallbackSeeded = true;
    }
    // splitmix64: every call gives a new, well-mixed 64-bit word.
    fallbackState += 0x9e3779b97f4a7c15ull;
    uint64_t z = fallbackState;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    a = static_cast<uint32_t>(z);
    b = static_cast<uint32_t>(z >> 32);
}
