/*
 * Points a three-channel view at a caller's buffer through reset, where alignRows must match the
 * padding the rows really have in that buffer.
 */
#include "image/RGBImageRef.h"

#include "image/ImageData.h"

RGBImageRef::RGBImageRef(unsigned int width, unsigned int height, bool alignRows,
                         unsigned char* data) {
    reset(width, height, alignRows, data);
}

void RGBImageRef::reset(unsigned int width, unsigned int height, bool alignRows,
                        unsigned char* data) {
    m_data = data;
    m_width = width;
    m_height = height;
    m_stride = ImageData::computeRequiredRowStride(width, skChannels, alignRows);
}
