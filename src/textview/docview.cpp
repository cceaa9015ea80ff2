/*
 * Keeps the document, its layout and the view's state in step while the content is built, cut,
 * cleared or borrowed. Building and editing go through m_doc, which points at the view's own
 * document or a borrowed one, and m_sharedItems decides whether editing may touch it. A change
 * that makes the layout stale empties it or drops the parts that name items, and sets
 * LastFormattedItem to -1 so that the next formatting does not continue from the old layout.
 * Nothing here formats; the caller does that afterwards.
 */
#include "docview.h"

#include "dvcursor.h"
#include "platform/picture.h"

#include <QTimer>

#include <algorithm>

namespace textview {

TDocView::TDocView(QWidget *parent, TDVViewState *view)
    : TDVScroller(parent), m_ownView(view ? nullptr : std::make_unique<TDVViewState>()),
      m_view(view ? *view : *m_ownView) {
    useViewport(m_view.Viewport);
    viewport()->setCursor(cursorForId(crIBeam));
    resize(100, 40);
    m_measurer = std::make_unique<TDVQtMeasurer>();
}

TDocView::~TDocView() {
    // Deselect must not call out into an owner that is going away.
    OnSelect = nullptr;
    Clear();
}

// The background is fixed only with a picture that is stretched or tiled; picture and style can
// come in either order, so both setters work it out again.
void TDocView::SetBackBitmap(const QImage &bitmap) {
    m_backgroundBitmap = bitmap;
    SetFixedBackground(!m_backgroundBitmap.isNull() &&
                       (m_backgroundStyle == bsStretched || m_backgroundStyle == bsTiled));
}

void TDocView::SetBackgroundStyle(TBackgroundStyle style) {
    m_backgroundStyle = style;
    SetFixedBackground(!m_backgroundBitmap.isNull() &&
                       (m_backgroundStyle == bsStretched || m_backgroundStyle == bsTiled));
}

void TDocView::SetSharedItems(bool on) {
    if (on == m_sharedItems) return;
    // Must run before the flag changes, since Clear reads it: turning sharing on still empties the
    // view's own document, turning it off still spares the borrowed one.
    Clear();
    m_sharedItems = on;
    m_doc = &m_ownDoc;
}

void TDocView::SetVSmallStep(int n) {
    if (n <= 0) return;
    // Taken before the unit changes, because VPos counts in units: position 6 at step 10 is y 60,
    // which ScrollTo then looks for in the new unit.
    const int y0 = VPos() * VSmallStep();
    setVSmallStepRaw(n);
    UpdateScrollBars(-1, m_state.DocumentHeight / n);
    ScrollTo(y0);
}

void TDocView::SetMeasurer(std::unique_ptr<TDVMeasurer> measurer) {
    m_measurer = measurer ? std::move(measurer) : std::make_unique<TDVQtMeasurer>();
}

// --- building ---

int TDocView::AddNamedCheckPoint(std::string_view name) {
    const int item = m_doc->AddNamedCheckPoint(name);
    // The entry knows its item at once, so DeleteSection works before the first formatting.
    m_layout.CheckPoints.push_back({std::string(name), TCPInfo{0, item}});
    return GetLastCP();
}

void TDocView::AddControl(QWidget *control, bool center) {
    if (control) {
        control->setParent(viewport());
        control->show();
    }
    m_doc->AddControl(control, center);
}

// --- editing ---

void TDocView::Deselect() {
    Selecting = false;
    SelStartNo = SelEndNo = -1;
    SelStartOffs = SelEndOffs = 0;
    if (OnSelect) OnSelect(this);
}

// Leaves dangling widget pointers in the items, so a caller must remove those items straight
// afterwards.
void TDocView::deleteControls(int first, int count) {
    const auto &items = m_doc->Items();
    const size_t end = std::min(items.size(), static_cast<size_t>(first) + count);
    for (size_t i = static_cast<size_t>(first); i < end; ++i)
        if (items[i].StyleNumber == kindControl) delete items[i].Payload.Control;
}

void TDocView::stopScrollTimer() {
    delete m_scrollTimer;
    m_scrollTimer = nullptr;
}

void TDocView::emptyLayout() {
    m_layout.Clear();
    m_state.JumpCounter = 0;
    stopScrollTimer();
}

void TDocView::Clear() {
    // Comes first, so an OnSelect handler still finds the old document and layout in place.
    Deselect();
    if (!m_sharedItems) {
        deleteControls(0, GetLineCount());
        m_ownDoc.Clear();
    }
    emptyLayout();
    m_state.LastFormattedItem = -1;
    m_state.DocumentHeight = 0;
    HoverJump = PressedJump = -1;
    HoverLit = false;
}

void TDocView::DeleteLines(int first, int count) {
    if (m_sharedItems || first < 0 || first >= GetLineCount() || count <= 0) return;
    Deselect();
    count = std::min(count, GetLineCount() - first);
    deleteControls(first, count);
    m_doc->DeleteLines(first, count);
    // Draw lines and jumps would now name other items, or none: painting must not read them
    // before the next formatting. Check points follow their items, so several sections can be
    // deleted in a row.
    m_layout.DrawLines.clear();
    m_layout.Jumps.clear();
    auto &cps = m_layout.CheckPoints;
    // With first 2 and count 3, check points at items 2 to 4 go and one at item 7 moves to 4.
    std::erase_if(cps, [&](const TCheckPoint &cp) {
        return cp.Info.ItemIndex >= first && cp.Info.ItemIndex < first + count;
    });
    for (TCheckPoint &cp : cps)
        if (cp.Info.ItemIndex >= first + count) cp.Info.ItemIndex -= count;
    m_state.LastFormattedItem = -1;
}

void TDocView::DeleteSection(std::string_view name) {
    if (m_sharedItems) return;
    const auto &cps = m_layout.CheckPoints;
    size_t k = 0;
    while (k < cps.size() && cps[k].Name != name)
        ++k;
    if (k == cps.size() || cps[k].Info.ItemIndex < 0) return;
    const int first = cps[k].Info.ItemIndex;
    int end = GetLineCount();
    // The section ends before the next named check point on a later item, or with the document.
    // With "a" at item 0, an unnamed one at 3 and "b" at 5, deleting "a" removes items 0 to 4.
    for (size_t j = k + 1; j < cps.size(); ++j)
        if (!cps[j].Name.empty() && cps[j].Info.ItemIndex > first) {
            end = cps[j].Info.ItemIndex;
            break;
        }
    DeleteLines(first, end - first);
}

void TDocView::AppendFrom(TDocView &source) {
    if (&source == this || source.m_doc == m_doc) return;
    emptyLayout();
    m_state.LastFormattedItem = -1;
    m_doc->AppendFrom(*source.m_doc);
}

void TDocView::ShareLinesFrom(TDocView &source) {
    if (!m_sharedItems || &source == this) return;
    Clear();
    // Binds to the document source shows now; if source later turns to another, this view does not
    // follow.
    m_doc = source.m_doc;
}

void TDocView::ShareDocument(TDVDocument &doc) {
    SetSharedItems(true);
    // Needed when sharing was already on, as SetSharedItems then returns without dropping the old
    // layout.
    Clear();
    m_doc = &doc;
}

int TDocView::GetJumpPointY(int id) const {
    // Jump numbers are stored without FirstJumpNo: if that is 100, id 103 finds jump 3. An unknown
    // id gives 0, which can also be a real y.
    for (const TJumpInfo &j : m_layout.Jumps)
        if (j.JumpNumber == id - FirstJumpNo) return j.Top;
    return 0;
}

std::string TDocView::GetJumpString(int i) const {
    return std::string(m_layout.Jumps[static_cast<size_t>(i)].Text(*m_doc));
}

} // namespace textview
