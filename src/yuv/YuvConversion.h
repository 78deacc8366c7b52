#pragma once

#include "KarvexRender.h"
#include "yuv/IYUVCombiner.h"
#include "yuv/IYUVCombiner2.h"
#include "yuv/IYUVExtractor.h"

#include <memory>

namespace karvex {

// Makes a new converter for a frame layout on every call; an unknown layout gives an empty
// pointer, and the caller then skips the copy.
class YuvConversion {
public:
    static std::shared_ptr<IYUVExtractor> createExtractor(INPUT_YUV_TYPE type);
    static std::shared_ptr<IYUVCombiner> createCombiner(INPUT_YUV_TYPE type);
    static std::shared_ptr<IYUVCombiner2> createCombiner2(INPUT_YUV_TYPE type);
};

} // namespace karvex
