#pragma once
// The reading window: one text file of a collection shown as a formatted document, the content of
// an MDI child of the main window with one tab in the main window's tab strip. Whoever opens it
// (the catalog window, or the main window for files given by path) sets its fields and events,
// attaches a tab, then calls LoadFile and ActivateWindow (ApplyReadingSetup below sets the fields
// from one TReadingSetup).
//
// The reading's state has one owner, the window's ReadingDocument: the file and how it is read,
// the document, the find state, the links and pictures, and the view state its view DocView1 is
// given (style, line spacing and margins, background, layout, position, step and selection). The
// window's fields of those are references into it under their Parts' names; the window adds the
// view, the find dialog, the tab, automatic scrolling, the open-window limit and printing.

#include "reader/readingbuild.h"
#include "reader/readingdoc.h"
#include "reader/readingsetup.h"
#include "reader/readingwindow.h"
#include "reader/tabwindow.h"
#include "reader/tocentry.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QDialog;
class QImage;
class QLineEdit;
class QMenu;
class QPrinter;
class QTabBar;
class QTimer;
class FQzClass;

namespace platform {
class Picture;
}
namespace textview {
class TDocView;
class TDVPrint;
class TDVStyle;
} // namespace textview

// A place a reading window showed: its file and reading position.
struct TReadingSpot {
    std::string FileName;
    int ReadPos = 0;
    bool operator==(const TReadingSpot &) const = default;
};
// The places behind and ahead of the one shown, the nearest last.
struct TReadingTrail {
    std::vector<TReadingSpot> Back;
    std::vector<TReadingSpot> Forward;
};

class TFrmRv : public QWidget, public FReadingWindow {
    Q_OBJECT
    // First: the fields below refer into it.
    std::unique_ptr<ReadingDocument> m_reading = std::make_unique<ReadingDocument>();

public:
    explicit TFrmRv(QWidget *owner = nullptr);
    ~TFrmRv() override;

    // --- fields, set by the opener before the first load; the reading document's ---
    std::string &FFileName = m_reading->FileName;
    std::string &FImageDir = m_reading->ImageDir; // ends in '/'
    // The catalog entry shown; null for a file opened by path. Not owned.
    FTocEntry *&FTocNode = m_reading->TocNode;
    const FQzClass *&FQz = m_reading->Qz;
    std::string &FFindText = m_reading->FindText;
    int &FFindLine = m_reading->FindLine;
    int &FLineSpace = m_reading->ViewState().Settings.LineSpace;
    int &FEncoding = m_reading->Encoding;
    // Targets by jump number (from DocView1's FirstJumpNo).
    std::vector<std::string> &FLinks = m_reading->Links;
    // Each distinct picture of the document once; items share them.
    std::vector<std::unique_ptr<platform::Picture>> &FPictures = m_reading->Pictures;
    // --- the window's own ---
    int64_t FLoadTime = 0; // seconds since 1970 of the last load
    int FMaxOpen = 10;
    int FLastScrollPos = 0;
    bool FDictAvailable = false;

    // The reading document shown: the fields above are its, LoadFile builds it.
    ReadingDocument &Reading() { return *m_reading; }
    const ReadingDocument &Reading() const { return *m_reading; }

    // --- parts ---
    textview::TDocView *DocView1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N1 = nullptr, *N2 = nullptr, *N3 = nullptr;
    QAction *Action_CopyText = nullptr;
    QAction *Action_SelectAll = nullptr;
    QAction *Action_QryDict = nullptr;
    QAction *Action1_FindTxt = nullptr;
    QAction *Action_FindNext = nullptr;
    textview::TDVPrint *DVPrint1 = nullptr;
    QDialog *FindDialog1 = nullptr;
    QLineEdit *FindDialog1Text = nullptr;
    QTimer *FScrollTimer = nullptr;
    // The find bar below the text (frmrvunt_findbar.cpp), hidden until asked for.
    QAction *Action_FindBar = nullptr;
    QWidget *FindBar = nullptr;
    QLineEdit *FindBarText = nullptr;
    QLabel *FindBarCount = nullptr; // "3 / 12": the selected hit of all, 0 when none is selected
    QCheckBox *FindBarFold = nullptr;

    // --- events, raised only when assigned ---
    std::function<void(TFrmRv *, const std::string &target)> OnLinkClick;
    std::function<void(TFrmRv *, const std::string &word)> OnQryDict;
    std::function<void(TFrmRv *)> OnSelect;
    std::function<void(TFrmRv *)> OnUnSelect;
    // The form's close: the opener frees the window's resources and destroys it.
    std::function<void(TFrmRv *)> OnClose;
    // The window's messages ("没有找到", "太长了", "Open Picture Error:..."), CP936. The default
    // shows a message box; the opener and the tests put their own here.
    std::function<void(const std::string &message)> OnMessage;
    // The clock of FLoadTime and of the open-window limit, in seconds since 1970.
    std::function<int64_t()> Clock;
    // The window's own events for whoever made it (the opener's events above are set and
    // cleared by the catalog window; these are left alone by SetWindowEvents):
    // Ctrl with the wheel over the text asks for a larger (step > 0) or smaller reading size,
    // a step a notch. The window changes nothing itself; unassigned, the wheel scrolls.
    std::function<void(TFrmRv *, int step)> OnZoom;
    // The reading place changed: scrolled, loaded or laid out anew (ReadingPlace()).
    std::function<void(TFrmRv *)> OnReadPlace;
    // Back or forward leads to a file no window of the tab strip shows any more: the handler
    // opens it (as a bookmark is opened) and gives its window; unassigned, the step is not made.
    std::function<FReadingWindow *(TFrmRv *, const std::string &fileName)> OnOpenFile;

    // --- operations ---
    void SetDVStyle(textview::TDVStyle *style);
    textview::TDVStyle *DVStyle() const;
    // Null: no background picture.
    void SetBkBitmap(const QImage *bitmap) override;
    void SetLineSpace(int n);
    // Adds the window's own tab to tabs (null: none) with the caption, the tab referring to it.
    void AttachTabSheet(QTabBar *tabs) override;
    QTabBar *TabSheet() const override { return FTabSheet; }
    // The index of the window's tab, -1 when it has none.
    int TabIndex() const override;
    void SetCaption(const std::string &caption);
    std::string Caption() const override;

    void LoadFile() override;
    // Why the last LoadFile read nothing (no file name, the system's text of the failure), empty
    // when it loaded; the reader itself stays quiet about it, except for a text too large to
    // hold, which it names with its size in a message.
    const std::string &loadError() const { return m_reading->loadError(); }
    void Reformat() override;
    // 0 toggles, 1 off, 2 on; other values leave it. Returns the new state.
    bool SetSmooth(int mode) override;
    // A speed 1 to 50, 0 to toggle, -1 to stop; returns whether it runs now.
    bool SetAutoScroll(int value) override;
    void StopAutoScroll();
    bool AutoScrolling() const;
    void PrintDocument() override;
    // The printing path without the dialog: the document laid out for printer and printed with
    // the caption as the title. Returns the number of pages, -1 when the printer failed.
    int PrintTo(QPrinter &printer, int copies, bool collate);
    void FreeResources() override;
    // Finds the next occurrence of FFindText; false when there is none.
    bool FindNext();
    // --- the find bar: it finds the find text as it is typed, highlighted, with the count ---
    void ShowFindBar() override;
    void CloseFindBar();
    bool FindBarShown() const;
    // Every occurrence of the find text in the view's layout, several on a line included.
    std::vector<TReadingHit> FindBarHits() const;
    // Selects the next (or previous) occurrence after (before) the selection, wrapping round;
    // false when there is none.
    bool FindBarStep(bool forward);

    // --- back and forward (frmrvunt_history.cpp), Alt+Left and Alt+Right, mouse buttons 8, 9 ---
    TReadingTrail History;
    TReadingSpot CurrentSpot() const;
    // False when there is nowhere to go.
    bool GoBack() override;
    void DepartTo(const std::function<void()> &open) override;
    bool GoForward() override;
    QAction *Action_Back = nullptr;
    QAction *Action_Forward = nullptr;

    // --- FTabWindow ---
    std::string FileName() const override { return FFileName; }
    QRect Bounds() const override;
    bool IsMaximized() const override;
    int GetReadPos() const override;
    // Where the view stands in the text: reading position, per cent, line at the top.
    TReadingPlace ReadingPlace() const;
    bool ShowsCatalogRoot() const override;
    void SetMaximized() override;
    void SetBounds(const QRect &bounds) override;
    void SetReadPos(int position) override;
    void ActivateWindow() override;

    // --- the rest of FReadingWindow (frmrvunt_window.cpp) ---
    QWidget *Frame() override;
    QWidget *Widget() override { return this; }
    void SetUpWindow(const FReadingWindowFields &fields) override;
    void SetWindowEvents(FReadingWindowEvents events) override;
    FTocEntry *TocEntry() const override { return FTocNode; }
    void ForgetTocEntry() override { FTocNode = nullptr; }
    const std::string &FindText() const override { return FFindText; }
    void SetFindText(const std::string &text) override { FFindText = text; }
    bool FindFold() const override;
    void SetFindFold(bool fold) override;

    // --- handlers ---
    void FormActivate();
    void DocView1Jump(textview::TDocView *sender, int id);
    void PopupMenu1Popup();
    void FindDialog1Find();
    void Action_CopyTextExecute();
    void Action_SelectAllExecute();
    void Action_QryDictExecute();
    void Action1_FindTxtExecute() override;
    void Action_FindNextExecute() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    void createFindDialog();
    void createFindBar();
    void findBarTyped();
    void findBarFirstHit(int fromY);
    void rebuildKeepingPlace();
    void showHit(const TReadingHit &hit);
    void updateFindBarCount();
    int topOfView() const;
    void noteDeparture();
    static void endDeparture(QTabBar *tabs);
    void takeArrival();
    TFrmRv *windowShowing(const std::string &file);
    bool travel(bool back);
    bool historyButton(QEvent *event);
    void goBackCommand() { GoBack(); }
    void goForwardCommand() { GoForward(); }
    void scrollTick();
    void readPlaceChanged();
    void applyOpenWindowLimit();
    void message(const std::string &text);
    int64_t now() const;

    QPointer<QTabBar> FTabSheet;
    std::unique_ptr<QPrinter> m_printer;
    bool m_activating = false;
    bool m_resourcesFreed = false;
    QTimer *m_findBarPause = nullptr;
    int m_findBarFromY = 0; // where the bar's text was last found from, document y
    TReadingSpot m_departure; // the place a followed link left
};

// Sets up the window from setup: its document through ApplyReadingSetup (the defaults decided
// there), which its view shows; then the view's background and layout, the caption, the
// open-window limit and the dictionary flag. Neither loads nor shows.
void ApplyReadingSetup(const TReadingSetup &setup, TFrmRv &window);
