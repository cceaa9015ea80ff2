#include "docview.h"

#include "dvcursor.h"
#include "platform/picture.h"

#include <QTimer>

#include <algorithm>

namespace textview {

TDocView::TDocView(QWidget *parent) : TDVScroller(parent) {
    viewport()->setCursor(cursorForId(crIBeam));
    resize(100, 40);
    m_measurer = std::make_unique<TDVQtMeasurer>();
}

TDocView::~TDocView() {
    // Deselect must not call out into an owner that is going away.
    OnSelect = nullptr;
    Clear();
}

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
    Clear();
    m_sharedItems = on;
    m_items = &m_ownItems;
}

void TDocView::SetVSmallStep(int n) {
    if (n <= 0) return;
    const int y0 = VPos() * VSmallStep();
    setVSmallStepRaw(n);
    UpdateScrollBars(-1, m_documentHeight / n);
    ScrollTo(y0);
}

void TDocView::SetMeasurer(std::unique_ptr<TDVMeasurer> measurer) {
    m_measurer = measurer ? std::move(measurer) : std::make_unique<TDVQtMeasurer>();
}

// --- building ---

bool TDocView::lastIs(int kind) const {
    return !Items().empty() && Items().back().StyleNumber == kind;
}

void TDocView::addItem(TLineInfo item) {
    Items().push_back(std::move(item));
}

void TDocView::reserveItems(size_t more) {
    // A whole file added at once gets exactly its items; many small additions still grow the
    // list geometrically.
    auto &items = Items();
    const size_t need = items.size() + more;
    if (need > items.capacity()) items.reserve(std::max(need, 2 * items.capacity()));
}

void TDocView::Add(std::string text, int styleNo) {
    TLineInfo it;
    it.Text = std::move(text);
    it.StyleNumber = styleNo;
    it.JoinsPrevious = !(Items().empty() || lastIs(kindBreak) || lastIs(kindPicture));
    addItem(std::move(it));
}

void TDocView::AddFromNewLine(std::string text, int styleNo) {
    TLineInfo it;
    it.Text = std::move(text);
    it.StyleNumber = styleNo;
    addItem(std::move(it));
}

void TDocView::AddCenterLine(std::string text, int styleNo) {
    TLineInfo it;
    it.Text = std::move(text);
    it.StyleNumber = styleNo;
    it.Centered = true;
    addItem(std::move(it));
}

namespace {

// The text's lines, split at CR LF, lone CR and lone LF; the byte after a lead byte is never
// taken for a line end.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0, i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x80) {
            i += i + 1 < n ? 2 : 1;
        } else if (b == '\r' || b == '\n') {
            parts.push_back(text.substr(start, i - start));
            i += (b == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace

void TDocView::AddText(std::string_view text, int styleNo) {
    const auto parts = splitLines(text);
    reserveItems(parts.size() + 1);
    const size_t k = parts.size() - 1; // line breaks
    if (k == 0) {
        if (!parts[0].empty()) Add(std::string(parts[0]), styleNo);
        return;
    }
    Add(std::string(parts[0]), styleNo);
    for (size_t i = 1; i < k; ++i) {
        AddFromNewLine(std::string(parts[i]), styleNo);
        // A text that ends with a line break leaves an empty line behind its last line.
        if (i == k - 1 && parts[k].empty()) Add(std::string(), styleNo);
    }
    if (!parts[k].empty()) AddFromNewLine(std::string(parts[k]), styleNo);
}

void TDocView::AddTextFromNewLine(std::string_view text, int styleNo) {
    const auto parts = splitLines(text);
    reserveItems(parts.size());
    const size_t k = parts.size() - 1;
    if (k == 0) {
        AddFromNewLine(std::string(parts[0]), styleNo);
        return;
    }
    for (size_t i = 0; i < k; ++i)
        AddFromNewLine(std::string(parts[i]), styleNo);
    if (!parts[k].empty()) AddFromNewLine(std::string(parts[k]), styleNo);
}

void TDocView::AddBreak() {
    TLineInfo it;
    it.StyleNumber = kindBreak;
    addItem(std::move(it));
}

int TDocView::AddNamedCheckPoint(std::string name) {
    TLineInfo it;
    it.Text = name;
    it.StyleNumber = kindCheckPoint;
    // The entry knows its item at once, so DeleteSection works before the first formatting.
    m_layout.CheckPoints.push_back({std::move(name), TCPInfo{0, GetLineCount()}});
    addItem(std::move(it));
    return GetLastCP();
}

void TDocView::AddPicture(platform::Picture *graphic) {
    TLineInfo it;
    it.StyleNumber = kindPicture;
    it.JoinsPrevious = Items().empty() || lastIs(kindPicture);
    it.Payload.Picture = graphic;
    addItem(std::move(it));
}

void TDocView::AddQz(std::string name, platform::Picture *graphic) {
    TLineInfo it;
    it.Text = std::move(name);
    it.StyleNumber = kindQz;
    it.JoinsPrevious = !lastIs(kindBreak);
    it.Payload.Picture = graphic;
    addItem(std::move(it));
}

void TDocView::addImageItem(int kind, int imageIndex, TDVImageList *imageList, bool fromNewLine) {
    TLineInfo it;
    it.StyleNumber = kind;
    it.ImageIndex = imageIndex;
    it.JoinsPrevious = !fromNewLine;
    it.Payload.ImageList = imageList;
    addItem(std::move(it));
}

void TDocView::AddHotSpot(int imageIndex, TDVImageList *imageList, bool fromNewLine) {
    addImageItem(kindHotSpot, imageIndex, imageList, fromNewLine);
}

void TDocView::AddBullet(int imageIndex, TDVImageList *imageList, bool fromNewLine) {
    addImageItem(kindBullet, imageIndex, imageList, fromNewLine);
}

void TDocView::AddControl(QWidget *control, bool center) {
    TLineInfo it;
    it.StyleNumber = kindControl;
    it.Centered = center;
    it.Payload.Control = control;
    if (control) {
        control->setParent(viewport());
        control->show();
    }
    addItem(std::move(it));
}

// --- editing ---

void TDocView::Deselect() {
    Selecting = false;
    SelStartNo = SelEndNo = -1;
    SelStartOffs = SelEndOffs = 0;
    if (OnSelect) OnSelect(this);
}

void TDocView::destroyItemPayload(TLineInfo &item, bool graphicsToo) {
    if (item.StyleNumber == kindControl && item.Payload.Control) {
        delete item.Payload.Control;
        item.Payload.Control = nullptr;
    }
    if (graphicsToo && (item.StyleNumber == kindPicture || item.StyleNumber == kindQz)) {
        delete item.Payload.Picture;
        item.Payload.Picture = nullptr;
    }
}

void TDocView::emptyLayout() {
    m_layout.Clear();
    m_jumpCounter = 0;
    delete m_scrollTimer;
    m_scrollTimer = nullptr;
}

void TDocView::Clear() {
    Deselect();
    if (!m_sharedItems) {
        for (TLineInfo &it : m_ownItems)
            destroyItemPayload(it, false);
        m_ownItems.clear();
    }
    emptyLayout();
    m_lastFormattedItem = -1;
    m_documentHeight = 0;
    HoverJump = PressedJump = -1;
    HoverLit = false;
}

void TDocView::DeleteLines(int first, int count) {
    if (m_sharedItems || first < 0 || first >= GetLineCount() || count <= 0) return;
    Deselect();
    count = std::min(count, GetLineCount() - first);
    auto &items = Items();
    for (int i = first; i < first + count; ++i)
        destroyItemPayload(items[static_cast<size_t>(i)], true);
    items.erase(items.begin() + first, items.begin() + first + count);
    // Draw lines and jumps would now name other items, or none: painting must not read them
    // before the next formatting. Check points follow their items, so several sections can be
    // deleted in a row.
    m_layout.DrawLines.clear();
    m_layout.Jumps.clear();
    auto &cps = m_layout.CheckPoints;
    std::erase_if(cps, [&](const TCheckPoint &cp) {
        return cp.Info.ItemIndex >= first && cp.Info.ItemIndex < first + count;
    });
    for (TCheckPoint &cp : cps)
        if (cp.Info.ItemIndex >= first + count) cp.Info.ItemIndex -= count;
    m_lastFormattedItem = -1;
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
    for (size_t j = k + 1; j < cps.size(); ++j)
        if (!cps[j].Name.empty() && cps[j].Info.ItemIndex > first) {
            end = cps[j].Info.ItemIndex;
            break;
        }
    DeleteLines(first, end - first);
}

void TDocView::AppendFrom(TDocView &source) {
    if (&source == this || &source.Items() == &Items()) return;
    emptyLayout();
    m_lastFormattedItem = -1;
    const std::vector<TLineInfo> &src = source.Items();
    for (size_t i = 0; i < src.size(); ++i) {
        const TLineInfo &it = src[i];
        switch (it.StyleNumber) {
        case kindBullet:
        case kindHotSpot: {
            TLineInfo copy = it;
            addItem(std::move(copy));
            break;
        }
        case kindControl:
            break;
        case kindPicture:
            AddPicture(it.Payload.Picture ? new platform::Picture(*it.Payload.Picture) : nullptr);
            break;
        case kindQz: {
            // Copied like a picture, so DeleteLines on either view frees only its own graphic.
            TLineInfo copy = it;
            copy.Payload.Picture =
                it.Payload.Picture ? new platform::Picture(*it.Payload.Picture) : nullptr;
            addItem(std::move(copy));
            break;
        }
        case kindCheckPoint:
            AddCheckPoint();
            break;
        case kindBreak:
            AddBreak();
            break;
        default:
            if (it.Centered)
                AddCenterLine(it.Text, it.StyleNumber);
            else if (it.JoinsPrevious)
                Add(it.Text, it.StyleNumber);
            else
                AddFromNewLine(it.Text, it.StyleNumber);
            break;
        }
    }
}

void TDocView::ShareLinesFrom(TDocView &source) {
    if (!m_sharedItems || &source == this) return;
    Clear();
    m_items = &source.Items();
}

int TDocView::GetJumpPointY(int id) const {
    for (const TJumpInfo &j : m_layout.Jumps)
        if (j.JumpNumber == id - FirstJumpNo) return j.Top;
    return 0;
}

std::string TDocView::GetJumpString(int i) const {
    return m_layout.Jumps[static_cast<size_t>(i)].Text(Items());
}

} // namespace textview
