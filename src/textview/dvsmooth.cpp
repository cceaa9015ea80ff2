#include "dvsmooth.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace textview {

namespace {

constexpr int kBandRows = 30;
// Red and blue (or green and the reserved byte, after a shift of 8) in two 16-bit lanes: eight
// weighted bytes sum to at most 2040, so the lanes never carry into each other.
constexpr uint32_t kLanes = 0x00FF00FFu;

inline uint32_t blend(uint32_t up, uint32_t down, uint32_t left, uint32_t centre, uint32_t right) {
    const uint32_t rb = (up & kLanes) + (down & kLanes) + (left & kLanes) + (right & kLanes) +
                        4 * (centre & kLanes);
    const uint32_t g = ((up >> 8) & 0xFFu) + ((down >> 8) & 0xFFu) + ((left >> 8) & 0xFFu) +
                       ((right >> 8) & 0xFFu) + 4 * ((centre >> 8) & 0xFFu);
    // Qt's 32-bit formats read the reserved byte as alpha: the result is opaque, not blank.
    return ((rb >> 3) & kLanes) | (((g >> 3) & 0xFFu) << 8) | 0xFF000000u;
}

void smoothBand(const uint32_t *src, uint32_t *dst, int w, int rows) {
    for (int y = 0; y < rows; ++y) {
        const uint32_t *row = src + static_cast<ptrdiff_t>(y) * w;
        const uint32_t *above = y > 0 ? row - w : row;
        const uint32_t *below = y + 1 < rows ? row + w : row;
        uint32_t *out = dst + static_cast<ptrdiff_t>(y) * w;
        if (w == 1) {
            out[0] = blend(above[0], below[0], row[0], row[0], row[0]);
            continue;
        }
        out[0] = blend(above[0], below[0], row[0], row[0], row[1]);
        for (int x = 1; x < w - 1; ++x)
            out[x] = blend(above[x], below[x], row[x - 1], row[x], row[x + 1]);
        out[w - 1] = blend(above[w - 1], below[w - 1], row[w - 2], row[w - 1], row[w - 1]);
    }
}

bool isThirtyTwoBit(QImage::Format f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
           f == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

void SmoothCanvas(QImage &bitmap) {
    const int w = bitmap.width(), h = bitmap.height();
    if (bitmap.isNull() || (w < 4 && h < 4)) return;
    if (!isThirtyTwoBit(bitmap.format())) {
        const QImage::Format original = bitmap.format();
        QImage work = bitmap.convertToFormat(QImage::Format_RGB32);
        if (work.isNull()) return;
        SmoothCanvas(work);
        bitmap = work.convertToFormat(original);
        return;
    }
    const size_t bandPixels = static_cast<size_t>(w) * kBandRows;
    std::unique_ptr<uint32_t[]> src(new (std::nothrow) uint32_t[bandPixels]);
    std::unique_ptr<uint32_t[]> dst(new (std::nothrow) uint32_t[bandPixels]);
    if (!src || !dst) return;
    // Detaches a shared image before its rows are written.
    if (!bitmap.bits()) return;
    const size_t rowBytes = static_cast<size_t>(w) * sizeof(uint32_t);
    for (int top = 0; top < h; top += kBandRows) {
        const int rows = std::min(kBandRows, h - top);
        for (int y = 0; y < rows; ++y)
            std::memcpy(src.get() + static_cast<size_t>(y) * w, bitmap.constScanLine(top + y),
                        rowBytes);
        smoothBand(src.get(), dst.get(), w, rows);
        for (int y = 0; y < rows; ++y)
            std::memcpy(bitmap.scanLine(top + y), dst.get() + static_cast<size_t>(y) * w, rowBytes);
    }
}

} // namespace textview
