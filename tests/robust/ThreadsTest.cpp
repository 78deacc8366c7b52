// Engines on threads of their own: separate engines share no state, so two of them filtering
// at the same time, each on its own context, must give exactly the frames they give one after
// the other on one thread.
#include "RobustSupport.h"

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace karvex::test;

namespace {

constexpr uint8_t kPadding = 0x47;
constexpr int kDefaultFrames = 36;

// A stream of one thread: two geometries in turn, every road, both forms, and a pause.
struct Stream {
    FrameGeometry first;
    FrameGeometry second;
};

const Stream kStreams[] = {
    {{96, 64, 100, 68, NV21}, {63, 47, 65, 49, NV12}},
    {{80, 60, 80, 64, YV12}, {64, 48, 64, 48, NV21}},
};

const Road kRoads[] = {Road::Packed, Road::Effect, Road::Sprites};

int frameCount() {
    return countFromEnvironment("KARVEX_THREAD_FRAMES", kDefaultFrames);
}

// Runs the stream on an engine of its own context, made on the calling thread; `start` holds
// the stream back until every thread is ready. Returns every output in order.
std::vector<std::vector<uint8_t>> runStream(const Stream& stream, const TableDirectory& tables,
                                            std::atomic<int>* start) {
    KarvexRenderInternal engine;
    engine.init(true);
    engine.setStaticLUTPath(tables.path());
    if (start) {
        start->fetch_sub(1);
        while (start->load() > 0) {
            std::this_thread::yield();
        }
    }
    std::vector<std::vector<uint8_t>> outputs;
    const int frames = frameCount();
    for (int i = 0; i < frames; ++i) {
        // A new geometry every 8 frames, a new road every frame.
        const FrameGeometry& g = (i / 8) % 2 == 0 ? stream.first : stream.second;
        if (i % 8 == 0) {
            engine.setYUVsize(g.width, g.height, g.stride, g.scanline, g.type);
        }
        if (i % 11 == 10) {
            engine.clearCache();
        }
        selectRoad(engine, kRoads[i % 3]);
        outputs.push_back(filtered(engine, gradientFrame(g, kPadding, i), g, i % 2 == 1));
    }
    return outputs;
}

TEST(ThreadsTest, TwoEnginesOnTwoThreadsFilterAsTheyDoAlone) {
    TableDirectory tables;
    constexpr int kThreads = sizeof(kStreams) / sizeof(kStreams[0]);
    std::vector<std::vector<uint8_t>> alone[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        alone[t] = runStream(kStreams[t], tables, nullptr);
    }

    std::vector<std::vector<uint8_t>> together[kThreads];
    std::atomic<int> start{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            together[t] = runStream(kStreams[t], tables, &start);
            EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT) << "thread " << t;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(together[t].size(), alone[t].size());
        for (size_t i = 0; i < alone[t].size(); ++i) {
            const Difference d =
                largestDifference(together[t][i].data(), alone[t][i].data(), alone[t][i].size());
            EXPECT_EQ(d.largest, 0) << "thread " << t << ", frame " << i << ", byte " << d.at;
            // Effect and sprite frames are changed: the agreement is not that of frames left
            // alone.
            if (kRoads[i % 3] != Road::Packed) {
                const FrameGeometry& g = (i / 8) % 2 == 0 ? kStreams[t].first : kStreams[t].second;
                const std::vector<uint8_t> input = gradientFrame(g, kPadding, static_cast<int>(i));
                EXPECT_GT(largestDifference(alone[t][i].data(), input.data(), input.size()).largest,
                          0)
                    << "thread " << t << ", frame " << i;
            }
        }
    }
}

} // namespace
