#pragma once
// A reading document without a window: one text file of a collection loaded (decoded and
// built), found in and laid out, with the links and pictures of its build. The reading window
// shows one in its view; the command-line tool renders, exports and prints one with no widget
// at all; the tests drive it with exact made-up metrics.
//
// Ownership: the document owns its items, their text, the links and every picture; items that
// name one picture file or store entry share one decoded picture, and the document keeps its
// pictures (DeleteLines never frees them). A view showing Document() borrows it and clears
// itself in OnRebuild.

#include "reader/frmrvunt_build.h"
#include "reader/readingsetup.h"
#include "textview/dvdocument.h"
#include "textview/dvformat.h"
#include "textview/dvlayout.h"
#include "textview/dvpainter.h"

#include <QImage>
#include <QPalette>
#include <QSize>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FQzClass;

namespace platform {
class Picture;
}
namespace textview {
class TDVMeasurer;
class TDVStyle;
} // namespace textview

// A find hit: the occurrence at 1-based byte Pos of draw line Line, the selection ending before
// position End. A rare character drawn from a font is one object: from 0 (before it) to 1.
struct TReadingHit {
    int Line = -1;
    int Pos = 0;
    int End = 0;
    explicit operator bool() const { return Line >= 0; }
};

// One screenful of a formatted document, scrolled as a reading window's view scrolls: the
// vertical position counts units of VSmallStep pixels.
struct TReadingScreen {
    QSize Size; // the view's client area
    int VSmallStep = 10;
    int VPos = 0;
    // The selection as the view keeps it (see TDocView::SetSelText); -1 draw lines for none.
    int SelStartNo = -1, SelEndNo = -1, SelStartOffs = 0, SelEndOffs = 0;
    bool Smooth = false;
};

class ReadingDocument {
public:
    ReadingDocument();
    ~ReadingDocument();
    ReadingDocument(const ReadingDocument &) = delete;
    ReadingDocument &operator=(const ReadingDocument &) = delete;

    // --- what a load reads (CP936 paths), set by ApplyReadingSetup or by hand ---
    std::string FileName;
    int Encoding = 0; // a detected code replaces a detecting one on load
    std::string FindText;
    bool FontRareChars = true; // see TDocBuildContext
    bool FindFold = false;     // highlighting folds simplified and traditional forms
    const FQzClass *Qz = nullptr;
    std::string ImageDir;  // ends in '/'
    std::string SecondDir; // the folder whose images/ is the second picture candidate
    // --- how it looks ---
    std::string Caption;
    textview::TDVStyle *Style = nullptr; // not owned; its Tag is the body style
    int LineSpace = 0;                   // screen pixels
    bool PunctBreak = true;              // see TReadingSetup
    QImage Background;                   // tiled; null: the style's colour
    // The build's messages ("Open Picture Error:..."), one per element; none: dropped.
    std::function<void(const std::string &message)> OnMessage;
    // Raised by Load just before the document is emptied and built anew: a view showing it
    // clears its layout here.
    std::function<void()> OnRebuild;

    // Reads FileName and builds the document anew. False, leaving everything as it was, when
    // the file cannot be opened (no name, missing, a folder, no permission). A file whose reads
    // fail after it opened shows what was read before the failure. Either way loadError() says
    // why, and is empty after a whole read.
    //
    // A text too large to hold (more than a document can address, or than the memory left
    // allows) is refused before memory is taken for it, the document staying as it was; memory
    // that runs out all the same refuses it too (during the build, leaving the document empty).
    // loadRefused() then tells it from a file that is simply not there, about which the reader
    // stays quiet.
    bool Load();
    const std::string &loadError() const { return m_loadError; }
    bool loadRefused() const { return m_loadRefused; }

    const textview::TDVDocument &Document() const { return m_doc; }
    // For a view that borrows it (TDocView::ShareDocument); never edit it.
    textview::TDVDocument &Document() { return m_doc; }
    // The target of jump number n at index n.
    std::vector<std::string> Links;
    // Each distinct picture of the build, once.
    std::vector<std::unique_ptr<platform::Picture>> Pictures;

    // The next occurrence of what after draw line afterLine of layout (a layout of this
    // document), wrapping round to the first line; on character boundaries, in text draw lines,
    // the first on a line. None for an empty what or layout. fold: any simplified or
    // traditional form of what's characters.
    TReadingHit FindNext(const textview::TDVLayout &layout, std::string_view what, int afterLine,
                         bool fold = false) const;

    // --- formatting into the layout the document keeps ---
    // What a reading window's view lays the document out into at that client width.
    textview::TDVPageFormat PageFormat(int clientWidth) const;
    // Lays the document out for canvas; nothing without a style.
    void Format(textview::TDVMeasurer &canvas, int clientWidth);
    const textview::TDVLayout &Layout() const { return m_layout; }
    const textview::TDVFormatState &FormatState() const { return m_state; }

    // --- a screenful of that layout ---
    // The largest VPos of the screen, as the view's scroll bar allows it.
    int VScrollMax(const TReadingScreen &screen) const;
    // Puts document y at the top, as far as the scroll range goes.
    void ScrollTo(TReadingScreen &screen, int documentY) const;
    // The reading position in ten-thousandths of the scroll range, as the window's SetReadPos.
    void SetReadPos(TReadingScreen &screen, int position) const;
    // What the view paints for the screen: background, text, selection, smoothing. fonts is the
    // measurer the layout was made with. A null image without a style or room for the picture.
    QImage PaintScreen(const TReadingScreen &screen, textview::TDVMeasurer &fonts,
                       const QPalette &palette) const;

private:
    textview::TDVDocument m_doc;
    textview::TDVLayout m_layout;
    textview::TDVFormatState m_state;
    std::string m_loadError;
    bool m_loadRefused = false;
};

// Puts the setup into the document: its file, encoding, find text, store, both picture folders,
// caption, style, line spacing, punctuation rule and background. The one place a setup's defaults
// are decided.
void ApplyReadingSetup(const TReadingSetup &setup, ReadingDocument &doc);

// The view settings of every reading document (TFrmRv's DocView1 has the same).
constexpr int kReadingLeftMargin = 5;
constexpr int kReadingRightMargin = 5;
