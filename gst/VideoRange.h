#pragma once

#include <gst/video/video.h>

namespace karvex::gst {

// The engine works in full range (every code from 0 to 255); most decoders and cameras give
// video range (luma 16 to 235, chroma 16 to 240 about 128). The element expands the visible
// samples of a video-range frame before the engine and puts them back after it, as the filter
// tool does with --range limited, so that the identity table leaves the frame as it was.
namespace VideoRange {

// Whether the frames of `info` are video range by their caps.
bool isLimited(const GstVideoInfo& info);
// Video range to full range, and back, on the visible samples of an NV12, NV21, YV12 or I420
// frame. Every video-range code survives the way there and back; codes outside the video range
// come back at its ends.
void expand(GstVideoFrame& frame);
void compress(GstVideoFrame& frame);

} // namespace VideoRange

} // namespace karvex::gst
