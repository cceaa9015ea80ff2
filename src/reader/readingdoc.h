#pragma once
// A reading document without a window: one text file of a collection loaded (decoded and
// built), found in, laid out and scrolled. It is the one owner of a reading's state: the setup
// (what file, how it is decoded and built), the document, the view state it is shown through
// (style, settings, background, layout, and the viewport with its position, step and
// selection, textview/dvview.h), the find state, and the links and pictures of its build. The
// reading window shows it in a view that is given this state and keeps the Parts' names for its
// fields as references into it; the command-line tool renders, exports and prints it with no
// widget at all; the tests drive it with exact made-up metrics.
//
// Ownership: the reading document owns its document (the items and their text), the links and
// every picture; items that name one picture file or store entry share one decoded picture, and
// the document keeps its pictures (DeleteLines never frees them). A view showing Document()
// borrows it and clears itself in OnRebuild.

#include "reader/readingbuild.h"
#include "reader/readingsetup.h"
#include "textview/dvdocument.h"
#include "textview/dvformat.h"
#include "textview/dvlayout.h"
#include "textview/dvpainter.h"
#include "textview/dvview.h"

#include <QPalette>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FQzClass;
class FTocEntry;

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
// vertical position counts units of VSmallStep pixels. The document's own is Viewport(); any
// other screenful of its layout may be asked about too.
using TReadingScreen = textview::TDVViewport;

// The reading position, 0 to 10000: the vertical position vPos in ten-thousandths of its range
// 0 to vScrollMax, rounded toward zero; 0 when nothing scrolls. It does not depend on the view's
// size or step, so bookmarks and the windows reopened at start keep it.
int ReadPosOf(int vPos, int vScrollMax);
// The vertical position of reading position `position` (held to 0 to 10000) in that range.
int VPosOfReadPos(int position, int vScrollMax);

// Where a screenful stands in its text, for a status bar: the reading position, the same in whole
// per cent, and the screen line at the top of the view (from 1; the first line reaching below the
// top) of all the screen lines of the layout. Lines count as laid out, so they change with the
// width; an empty layout is line 0 of 0.
struct TReadingPlace {
    int ReadPos = 0;
    int Percent = 0;
    int Line = 0;
    int Lines = 0;
    bool operator==(const TReadingPlace &) const = default;
};
// The place of a screen whose top is at documentY, at reading position readPos.
TReadingPlace ReadingPlaceOf(const textview::TDVLayout &layout, int documentY, int readPos);

class ReadingDocument {
    // First: the names below refer into it.
    textview::TDVViewState m_view;

public:
    ReadingDocument();
    ~ReadingDocument();
    ReadingDocument(const ReadingDocument &) = delete;
    ReadingDocument &operator=(const ReadingDocument &) = delete;

    // --- the setup: what a load reads (CP936 paths), set by ApplyReadingSetup or by hand ---
    std::string FileName;
    int Encoding = 0;          // a detected code replaces a detecting one on load
    bool FontRareChars = true; // see TDocBuildContext
    const FQzClass *Qz = nullptr;
    std::string ImageDir; // ends in '/'
    // The catalog entry shown, not owned; null for a file opened by path.
    FTocEntry *TocNode = nullptr;
    // The folder whose images/ is the second picture candidate, made from FileName and TocNode
    // by ApplyReadingSetup and again by every load.
    std::string SecondDir;
    std::string Caption;
    // The build's messages ("Open Picture Error:..."), one per element; none: dropped.
    std::function<void(const std::string &message)> OnMessage;
    // Raised by Load just before the document is emptied and built anew: a view showing it
    // clears its layout here.
    std::function<void()> OnRebuild;

    // --- the find state ---
    std::string FindText;  // highlighted by a load, found by find next
    bool FindFold = false; // highlighting and finding fold simplified and traditional forms
    int FindLine = -1;     // the draw line of the last hit; -1 for none, and after every load

    // --- how it is shown: the view state ---
    textview::TDVViewState &ViewState() { return m_view; }
    const textview::TDVViewState &ViewState() const { return m_view; }
    // The view state's style, under the setup's name: shared, not owned; its Tag is the body
    // style.
    QPointer<textview::TDVStyle> &Style = m_view.Style;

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

    // Every occurrence of what in layout, in reading order: FindNext's hits, and the later ones
    // on a line too.
    std::vector<TReadingHit> FindAll(const textview::TDVLayout &layout, std::string_view what,
                                     bool fold = false) const;

    // --- formatting into the layout of the view state ---
    // Lays the document out for canvas at that client width, as a view of that width does; a
    // window's view formats it itself. Nothing without a style.
    void Format(textview::TDVMeasurer &canvas, int clientWidth);
    const textview::TDVLayout &Layout() const { return m_view.Layout; }

    // --- a screenful of that layout: the document's own viewport, or another ---
    TReadingScreen &Viewport() { return m_view.Viewport; }
    // The largest VPos of the screen, as the view's scroll bar allows it.
    int VScrollMax(const TReadingScreen &screen) const;
    // Puts document y at the top, as far as the scroll range goes.
    void ScrollTo(TReadingScreen &screen, int documentY) const;
    // Scrolls the screen to reading position `position`, as the window's SetReadPos.
    void SetReadPos(TReadingScreen &screen, int position) const;
    // What the view paints for the screen: background, text, selection, smoothing. fonts is the
    // measurer the layout was made with. A null image without a style or room for the picture.
    QImage PaintScreen(const TReadingScreen &screen, textview::TDVMeasurer &fonts,
                       const QPalette &palette) const;

private:
    textview::TDVDocument m_doc;
    std::string m_loadError;
    bool m_loadRefused = false;
};

// Puts the setup into the document: its file, encoding, find text, store, catalog entry, both
// picture folders, caption, style, line spacing, punctuation rule and background. The one place
// a setup's defaults are decided.
void ApplyReadingSetup(const TReadingSetup &setup, ReadingDocument &doc);

// The view's margins of every reading document, screen pixels.
constexpr int kReadingLeftMargin = 5;
constexpr int kReadingRightMargin = 5;
// The page margins of a reading's printout, millimetres.
constexpr int kReadingPrintMarginMM = 20;
