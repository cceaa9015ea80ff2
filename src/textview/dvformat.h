#pragma once
// The formatter: lays a view's items out into draw lines, jumps and check points for one device.
// Widget-free; the view (and the printing view) set it up with their state and run it.

#include "dvlayout.h"
#include "dvmeasure.h"

#include <functional>

namespace textview {

class TDVFormatter {
public:
    TDVFormatter(std::vector<TLineInfo> &items, const TDVStyle &style, TDVMeasurer &canvas,
                 TDVLayout &out)
        : m_items(items), m_style(style), m_canvas(canvas), m_out(out) {}

    // The view's state the formatter reads (device pixels unless said otherwise).
    int TextWidth = 0;
    int LineSpace = 0;  // screen pixels
    int LeftMargin = 0; // screen pixels
    unsigned DisplayOptions = dvdoAll;
    int JumpCounter = 0; // carried over between a full and a tail format
    // The size of a control item's control in screen pixels; none means 0 x 0.
    std::function<QSize(QWidget *)> ControlSize;

    TScreenAndDevice SaD;
    // Running values: x from the left margin, the baseline (text baseline plus the line space),
    // the room the current line needs below and above its baseline.
    int x = 0;
    int baseline = 0;
    int descent = 0;
    int lineHeight = 0;

    void InfoAboutSaD();
    // Lays out items [first, count) below startBaseline; returns the document height.
    int FormatItems(int first, int startBaseline);
    void FormatLine(int index);

    // The widest picture (its own width) or control of the document; 0 if none.
    static int GetMaxPictureWidth(const std::vector<TLineInfo> &items,
                                  const std::function<QSize(QWidget *)> &controlSize);

private:
    void formatText(int index, const TLineInfo &item);
    void formatQz(int index, const TLineInfo &item);
    void formatPicture(int index, const TLineInfo &item);
    void formatImage(int index, const TLineInfo &item);
    void formatControl(int index, const TLineInfo &item);
    void formatBreak(int index, const TLineInfo &item);
    // Moves the current line down by d: its draw lines back through the one that starts it
    // (never past the document's first) and the baseline.
    void raiseLine(int d);
    TDrawLineInfo &addDrawLine(int index);
    void reserveDrawLines(int first);
    int startObjectLine(int height);

    std::vector<TLineInfo> &m_items;
    const TDVStyle &m_style;
    TDVMeasurer &m_canvas;
    TDVLayout &m_out;
    int m_lineSpace = 0;               // LineSpace scaled to the device
    const TFontInfo *m_font = nullptr; // the style selected into the canvas
    TDVFontMetrics m_metrics;
};

} // namespace textview
