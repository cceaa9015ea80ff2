#pragma once
// The formatter: lays a document out into draw lines, jumps and check points for one device.
// Widget-free, and it never writes into the document: the view, the printing layout and any
// other reader of a document run it through FormatDocument, or set it up by hand.

#include "dvlayout.h"
#include "dvmeasure.h"

#include <functional>
#include <utility>

namespace textview {

class TDVFormatter {
public:
    TDVFormatter(const TDVDocument &doc, const TDVStyle &style, TDVMeasurer &canvas, TDVLayout &out)
        : m_doc(doc), m_items(doc.Items()), m_style(style), m_canvas(canvas), m_out(out) {}

    // The view's state the formatter reads (device pixels unless said otherwise).
    int TextWidth = 0;
    int LineSpace = 0;  // screen pixels
    int LeftMargin = 0; // screen pixels
    unsigned DisplayOptions = dvdoAll;
    // Keeps closing punctuation off the start of a line and opening punctuation off its end: a
    // break between two characters moves back by a character or more, which go down with the
    // mark (a break at a space stays). The text items that join to make a line count as one
    // text, so a line breaks alike whether a find text's hits or links cut it into items or not.
    // Off: the plain rule alone.
    bool PunctBreak = false;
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
    enum class TPull { None, AtStart, Moved };
    void selectFont(const TLineInfo &item);
    // Adds a text segment's draw line at x, or at the start of a new line.
    void placeSegment(int index, const TLineInfo &item, int pos, int seg, int w, bool startsLine);
    TPull pullBack(const TLineInfo &item);
    void moveDown(size_t k, int b);
    void formatText(int index, const TLineInfo &item);
    // Selects the font whose line a cell that begins a line takes: the text's before it, or the
    // first text's after it; false when there is none.
    bool selectLineFont(int index);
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

    const TDVDocument &m_doc;
    const std::vector<TLineInfo> &m_items;
    const TDVStyle &m_style;
    TDVMeasurer &m_canvas;
    TDVLayout &m_out;
    int m_lineSpace = 0;               // LineSpace scaled to the device
    const TFontInfo *m_font = nullptr; // the style selected into the canvas
    int m_nextText = -1;               // the first text item after a cell, while m_font is null
    TDVFontMetrics m_metrics;
};

// A view's settings that formatting reads, in screen pixels: the published properties of the
// text view, kept by whoever owns the view's state (dvview.h).
struct TDVViewSettings {
    int LineSpace = 0;
    int LeftMargin = 5;
    int RightMargin = 5;
    int MaxTextWidth = 0; // 0: no bound
    int MinTextWidth = 0;
    unsigned DisplayOptions = dvdoAll;
    bool PunctBreak = false; // see TDVFormatter
};

// What a document is laid out into: a view's settings at the width of the area it fills (device
// pixels). The screen, the printed page and a reader without a window all make theirs here.
struct TDVPageFormat : TDVViewSettings {
    TDVPageFormat() = default;
    TDVPageFormat(const TDVViewSettings &settings, int clientWidth,
                  std::function<QSize(QWidget *)> controlSize = {})
        : TDVViewSettings(settings), ClientWidth(clientWidth), ControlSize(std::move(controlSize)) {
    }

    int ClientWidth = 0;
    // The size of a control item's control in screen pixels; none means 0 x 0.
    std::function<QSize(QWidget *)> ControlSize;
};

// What formatting leaves besides the lists; a tail format continues from it.
struct TDVFormatState {
    int TextWidth = 0;   // device pixels available to a line
    int ExtentWidth = 0; // the horizontal scroll extent: the width before MaxTextWidth, margins in
    int DocumentHeight = 0; // device pixels
    int JumpCounter = 0;
    int LastFormattedItem = -1; // -1 before the first formatting
    TScreenAndDevice SaD;
};

enum class TDVFormatMode {
    Full,    // the whole document anew
    Tail,    // only the items after LastFormattedItem, below the existing layout
    Resized, // as Full, but a text width that stayed keeps the layout
};

// Lays doc out for canvas into layout and state. Returns whether the layout was made anew
// (Resized with an unchanged text width keeps it). The jump coordinates follow their draw lines.
bool FormatDocument(const TDVDocument &doc, const TDVStyle &style, TDVMeasurer &canvas,
                    const TDVPageFormat &page, TDVLayout &layout, TDVFormatState &state,
                    TDVFormatMode mode = TDVFormatMode::Full);

// Copies Left and Top of each jump's draw line into the jump record.
void AdjustJumpsCoords(TDVLayout &layout);

} // namespace textview
