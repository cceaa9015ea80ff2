#pragma once
// The document control of every reading window: it shows a TDVDocument (dvdocument.h), formatted
// into draw lines, jumps and check points that painting and everything after it read.
//
// Its state besides the document (style, settings, background, layout, viewport and selection,
// dvview.h) is its own, or one it is given at construction and never copies: the reading window
// gives it its reading document's, so the window, its view and the document read one.
//
// Ownership: the view owns its document, or with SharedItems borrows another view's or one that
// lives without a view (ShareDocument); a borrowed document is never edited by the view. It never
// frees pictures on Clear (whoever added them keeps them); DeleteLines and DeleteSection delete
// the pictures and missing-character graphics they remove. Controls are the view's children and
// go with their items; image lists are never freed.

#include "dvdocument.h"
#include "dvexport.h"
#include "dvformat.h"
#include "dvlayout.h"
#include "dvpainter.h"
#include "dvqtmeasure.h"
#include "dvscroll.h"
#include "dvstyle.h"
#include "dvview.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace textview {

// Where the text of a selection holds the name of a rare character that a font draws.
struct TSelRareChar {
    size_t At = 0;
    size_t Length = 0;
    char32_t CodePoint = 0;
};

class TDocView : public TDVScroller {
    Q_OBJECT
    // First: the properties below refer into it.
    std::unique_ptr<TDVViewState> m_ownView;
    TDVViewState &m_view;

public:
    // Shows its own state, or view's (not owned, outliving the view) from the start.
    explicit TDocView(QWidget *parent = nullptr, TDVViewState *view = nullptr);
    ~TDocView() override;

    // --- properties; those that format or paint are the state's ---
    TDVStyle *Style() const { return m_view.Style.data(); }
    void SetStyle(TDVStyle *style) { m_view.Style = style; }
    int FirstJumpNo = 0;
    int &LineSpace = m_view.Settings.LineSpace;
    bool &PunctBreak = m_view.Settings.PunctBreak; // see TDVFormatter
    int &LeftMargin = m_view.Settings.LeftMargin;
    int &RightMargin = m_view.Settings.RightMargin;
    int &MaxTextWidth = m_view.Settings.MaxTextWidth;
    int &MinTextWidth = m_view.Settings.MinTextWidth;
    std::string Delimiters = " .;,:(){}\"";
    bool AllowSelection = true;
    bool SingleClick = false;
    // A double click selects the word under it (dvword.h) instead of leaving an empty
    // selection at the point; off, the view selects only by dragging.
    bool SelectWordOnDblClick = false;
    bool &Smooth = m_view.Viewport.Smooth;
    unsigned &DisplayOptions = m_view.Settings.DisplayOptions;
    // The state it shows; never replaced.
    const TDVViewState &ViewState() const { return m_view; }
    const QImage &BackgroundBitmap() const { return m_backgroundBitmap; }
    void SetBackBitmap(const QImage &bitmap);
    TBackgroundStyle BackgroundStyle() const { return m_backgroundStyle; }
    void SetBackgroundStyle(TBackgroundStyle style);
    bool SharedItems() const { return m_sharedItems; }
    // Only for a view that will borrow another's document.
    void SetSharedItems(bool on);
    // Changes the vertical unit, keeping the document y at the top of the view.
    void SetVSmallStep(int n);

    // --- document building (TDVDocument's, see there); none formats or repaints ---
    void Add(std::string_view text, int styleNo) { m_doc->Add(text, styleNo); }
    void AddFromNewLine(std::string_view text, int styleNo) {
        m_doc->AddFromNewLine(text, styleNo);
    }
    void AddCenterLine(std::string_view text, int styleNo) { m_doc->AddCenterLine(text, styleNo); }
    void AddText(std::string_view text, int styleNo) { m_doc->AddText(text, styleNo); }
    void AddTextFromNewLine(std::string_view text, int styleNo) {
        m_doc->AddTextFromNewLine(text, styleNo);
    }
    void AddBreak() { m_doc->AddBreak(); }
    // Returns the new entry's index in CheckPoints, which has it at once.
    int AddNamedCheckPoint(std::string_view name);
    int AddCheckPoint() { return AddNamedCheckPoint({}); }
    void AddPicture(platform::Picture *graphic) { m_doc->AddPicture(graphic); }
    void AddQz(std::string_view name, platform::Picture *graphic) { m_doc->AddQz(name, graphic); }
    void AddHotSpot(int imageIndex, TDVImageList *imageList, bool fromNewLine) {
        m_doc->AddHotSpot(imageIndex, imageList, fromNewLine);
    }
    void AddBullet(int imageIndex, TDVImageList *imageList, bool fromNewLine) {
        m_doc->AddBullet(imageIndex, imageList, fromNewLine);
    }
    // Makes the control a child of the view.
    void AddControl(QWidget *control, bool center);

    // --- editing and queries ---
    void Clear();
    void DeleteLines(int first, int count);
    void DeleteSection(std::string_view name);
    // Pictures and missing-character graphics are copied; the caller frees the copies.
    void AppendFrom(TDocView &source);
    void ShareLinesFrom(TDocView &source);
    // Shows doc, which the caller keeps alive and builds: the view turns SharedItems on and only
    // lays doc out, so Clear, DeleteLines and DeleteSection leave it as it is. Clear the view
    // before doc is rebuilt, and format it afterwards.
    void ShareDocument(TDVDocument &doc);
    int GetLineCount() const { return m_doc->Count(); }
    int GetLastCP() const { return static_cast<int>(m_layout.CheckPoints.size()) - 1; }
    int GetCheckPointY(int n) const { return m_layout.CheckPoints[static_cast<size_t>(n)].Info.Y; }
    int GetJumpPointY(int id) const;
    std::string GetJumpString(int i) const;

    // --- the document and the lists ---
    TDVDocument &Document() { return *m_doc; }
    const TDVDocument &Document() const { return *m_doc; }
    const std::vector<TLineInfo> &Items() const { return m_doc->Items(); }
    // An item's text (valid until the document gains bytes, see dvdocument.h).
    std::string_view ItemText(int i) const { return m_doc->ItemText(i); }
    const TDVLayout &Layout() const { return m_layout; }
    const std::vector<TDrawLineInfo> &DrawLines() const { return m_layout.DrawLines; }
    const std::vector<TJumpInfo> &Jumps() const { return m_layout.Jumps; }
    const std::vector<TCheckPoint> &CheckPoints() const { return m_layout.CheckPoints; }
    // A draw line's bytes (valid until the items change).
    std::string_view DrawLineText(int i) const {
        return m_layout.DrawLines[static_cast<size_t>(i)].Text(*m_doc);
    }

    // --- formatting ---
    void Format();
    void FormatTail();
    void Format_(bool resized, int depth, TDVMeasurer &canvas, bool tail);
    int TextWidth() const { return m_state.TextWidth; }
    int DocumentHeight() const { return m_state.DocumentHeight; }
    int JumpCounter() const { return m_state.JumpCounter; }
    int LastFormattedItem() const { return m_state.LastFormattedItem; }
    const TScreenAndDevice &ScreenAndDevice() const { return m_state.SaD; }
    int GetMaxPictureWidth() const;
    void AdjustJumpsCoords() { textview::AdjustJumpsCoords(m_layout); }
    void AdjustChildrenCoords();
    // What formatting lays the document out into, from the view's settings and client width.
    TDVPageFormat PageFormat() const;
    // What the view measures the screen with. Tests put exact metrics here; null restores Qt's.
    void SetMeasurer(std::unique_ptr<TDVMeasurer> measurer);
    TDVMeasurer &Measurer() { return *m_measurer; }

    // --- selection state (set by mouse selection and SetSelText), the viewport's ---
    int &SelStartNo = m_view.Viewport.SelStartNo, &SelEndNo = m_view.Viewport.SelEndNo;
    int &SelStartOffs = m_view.Viewport.SelStartOffs, &SelEndOffs = m_view.Viewport.SelEndOffs;
    bool Selecting = false;
    int HoverJump = -1, PressedJump = -1;
    bool HoverLit = false;
    int AutoScrollDelta = 0;            // VPos change per scroll-timer tick while selecting
    int LastMouseX = 0, LastMouseY = 0; // of the last press or release, view coordinates
    void Deselect();

    // --- selection and links (docview_select.cpp, docview_mouse.cpp). Positions within a draw
    // line are 1-based byte positions; for an object 0 lies before it and 1 after it. ---
    void SetSelText(int startDrawLine, int endDrawLine, int startPos, int endPos);
    void SelectAll();
    bool SelectionExists() const;
    // The ordered bounds; -1 draw lines when there is no selection.
    void GetSelBounds(int &startNo, int &endNo, int &startOffs, int &endOffs) const;
    std::string GetSelText() const;
    // Puts the selected text on the clipboard (as Unicode) when a selection exists.
    void CopyText();
    void StoreSelBounds(int &startItem, int &endItem, int &startPos, int &endPos) const;
    void RestoreSelBounds(int startItem, int endItem, int startPos, int endPos);
    void FindItemForSel(int x, int y, int &drawLine, int &pos) const;
    int FindItemAtPos(int x, int y) const;
    bool FindClickedWord(std::string &word, int &style) const;
    void InvalidateJumpRect(int jumpNo);
    // The jump record under a view point, as an index into Jumps; -1 for none.
    int JumpAt(int x, int y) const;

    // --- painting (docview_paint.cpp) ---
    // The draw line from which a paint starting at document y walks; see GetDrawLineNo.
    int GetFirstVisible(int y) const { return GetDrawLineNo(DrawLines(), y, dlnFirstVisible); }
    // Item indexes of the draw lines at the top and at the bottom of the view; -1 when empty.
    int GetFirstLineVisible() const;
    int GetLastLineVisible() const;
    // What painting reads, for this view's own screen.
    TDVPaintInput PaintInput() const;
    // The exact pixels a paint of region (view coordinates) puts on the screen, smoothing
    // included. A view without a style gives the error picture.
    QImage PaintToImage(const QRect &region) const;

    // --- export (docview_export.cpp); false on any failure, an existing file left as it was ---
    bool SaveHTML(const std::string &fileName, const std::string &title,
                  const std::string &imagesPrefix, unsigned options);
    bool SaveText(const std::string &fileName, int lineWidth);

    // --- events, raised only when assigned ---
    std::function<void(TDocView *, int id)> OnJump;
    std::function<void(TDocView *, int id)> OnDVMouseMove;
    std::function<void(TDocView *, int id, std::string &url)> OnURLNeeded;
    std::function<void(TDocView *, const std::string &word, int style)> OnDVDblClick;
    std::function<void(TDocView *, const std::string &word, int style, int x, int y)>
        OnDVRightClick;
    std::function<void(TDocView *, const std::string &path, QWidget *saveMe, TDVSaveFormat,
                       std::string &outStr)>
        OnSaveComponentToFile;
    std::function<void(TDocView *)> OnSelect;
    std::function<void(TDocView *)> OnResized;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool viewportEvent(QEvent *e) override;

private:
    std::string selText(std::vector<TSelRareChar> *rare) const;
    void deleteControls(int first, int count);
    void stopScrollTimer();
    void emptyLayout();
    bool setUpInteraction();
    void leftButtonDown(int x, int y);
    void mouseMoved(int x, int y);
    void mouseLeft();
    void scrollTimerTick();
    void showJumpCursor(bool jump);
    int documentY0() const { return VPos() * VSmallStep(); }

    TDVDocument m_ownDoc;
    TDVDocument *m_doc = &m_ownDoc;
    bool m_sharedItems = false;
    // The parts of the state, by the names the view's code reads them by.
    QPointer<TDVStyle> &m_style = m_view.Style;
    TDVLayout &m_layout = m_view.Layout;
    TDVFormatState &m_state = m_view.Format;
    QImage &m_backgroundBitmap = m_view.BackgroundBitmap;
    TBackgroundStyle &m_backgroundStyle = m_view.BackgroundStyle;
    std::unique_ptr<TDVMeasurer> m_measurer;
    QTimer *m_scrollTimer = nullptr; // exists only while the left button selects
    bool m_formatting = false;
    int m_lastSelX = 0, m_lastSelY = 0; // the last mouse point while selecting
    bool m_jumpCursorShown = false;
    // Last, so that the viewport exists: mouse tracking and the no-erase paint set-up.
    [[maybe_unused]] bool m_interactionReady = setUpInteraction();
};

} // namespace textview
