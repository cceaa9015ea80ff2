#pragma once
// Exact made-up font metrics for the formatter's arithmetic: a single byte is Size pixels wide, a
// two-byte character 2 x Size; ascent Size + 2, descent 3, external leading 1.

#include "textview/dvmeasure.h"

namespace tvtest {

class FakeMeasurer : public textview::TDVMeasurer {
public:
    explicit FakeMeasurer(int devicePpi = 96, int screenPpi = 96)
        : m_device(devicePpi), m_screen(screenPpi) {}

    int ScreenPpiX() const override { return m_screen; }
    int ScreenPpiY() const override { return m_screen; }
    int DevicePpiX() const override { return m_device; }
    int DevicePpiY() const override { return m_device; }
    void SelectFont(const textview::TFontInfo &f) override { m_size = f.Size; }
    textview::TDVFontMetrics Metrics() const override {
        return {m_size + 2, 3, 1, m_size + 5, 2 * m_size};
    }
    int Fit(const char *text, int count, int maxExtent, int &fitWidth) override {
        int i = 0, w = 0;
        while (i < count) {
            const bool pair = static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < count;
            const int adv = pair ? 2 * m_size : m_size;
            // A byte-counting platform may report a fit that ends on a lead byte.
            if (m_byteFits && pair && w + m_size <= maxExtent && w + adv > maxExtent) {
                fitWidth = w + m_size;
                return i + 1;
            }
            if (w + adv > maxExtent) break;
            w += adv;
            i += pair ? 2 : 1;
        }
        fitWidth = w;
        return i;
    }
    int TextWidth(const char *text, int count) override {
        int w = 0;
        Fit(text, count, 1 << 30, w);
        return w;
    }
    void SetByteFits(bool on) { m_byteFits = on; }

private:
    int m_device, m_screen;
    int m_size = 10;
    bool m_byteFits = false;
};

} // namespace tvtest
