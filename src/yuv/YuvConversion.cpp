/*
 * Maps a frame layout to the object that reads or writes it. A new layout needs a case in each
 * switch: with an extractor but no combiner, a frame would load and be drawn, yet copyToYuvData
 * would return without writing it.
 */
#include "yuv/YuvConversion.h"

#include "yuv/YUVCombiners.h"
#include "yuv/YUVCombiners2.h"
#include "yuv/YUVExtractors.h"

namespace karvex {

std::shared_ptr<IYUVExtractor> YuvConversion::createExtractor(INPUT_YUV_TYPE type) {
    switch (type) {
    case NV21:
        return std::make_shared<NV21Extractor>();
    case NV12:
        return std::make_shared<NV12Extractor>();
    case YV12:
        return std::make_shared<YV12Extractor>();
    }
    return nullptr;
}

std::shared_ptr<IYUVCombiner> YuvConversion::createCombiner(INPUT_YUV_TYPE type) {
    switch (type) {
    case NV21:
        return std::make_shared<NV21Combiner>();
    case NV12:
        return std::make_shared<NV12Combiner>();
    case YV12:
        return std::make_shared<YV12Combiner>();
    }
    return nullptr;
}

// Serves three separate planes, whereas the objects from createCombiner take one image holding Y,
// U and V in each pixel.
std::shared_ptr<IYUVCombiner2> YuvConversion::createCombiner2(INPUT_YUV_TYPE type) {
    switch (type) {
    case NV21:
        return std::make_shared<NV21Combiner2>();
    case NV12:
        return std::make_shared<NV12Combiner2>();
    case YV12:
        return std::make_shared<YV12Combiner2>();
    }
    return nullptr;
}

} // namespace karvex
