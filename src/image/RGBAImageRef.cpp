/*
 * Points a four-channel view at a caller's buffer; the constructor shares reset, which passes
 * false for alignment because these rows never need padding.
 */
#include "image/RGBAImageRef.h"

#include "image/ImageData.h"

RGBAImageRef::RGBAImageRef(unsigned int width, unsigned int height, bool alignRows,
                           unsigned char* data) {
    reset(width, height, alignRows, data);
}

void RGBAImageRef::reset(unsigned int width, unsigned int height, bool, unsigned char* data) {
    m_data = data;
    m_width = width;
    m_height = height;
    m_stride = ImageData::computeRequiredRowStride(width, skChannels, false);
}
