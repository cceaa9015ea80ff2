/*
 * Shows a catalog tree as a scrolling list of rows over a colour or a composed picture. The shown
 * nodes are kept flat in m_rows, in display order with their levels: expanding inserts the rows of
 * a subtree, collapsing erases them, and painting, mouse and keys work by row index. The vertical
 * scroll bar counts rows, the horizontal one pixels. The tree reports additions and clearing
 * through the observer calls at the end, which keep the rows, the expanded set and the selection
 * from pointing at freed nodes. m_selectedRow is a cached position that RowOf checks before
 * trusting it.
 */
#include "xtreeunt.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/picture.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Space between the label rectangle's edges and its text.
constexpr int LabelMargin = 2;

// Rounds up, so that a partly covered edge gets a tile too: 250 pixels in steps of 100 give (250 +
// 99) / 100 = 3. The sum is made in 64 bits because it could overflow an int, and step must not be
// zero.
int tilesToCover(int length, int step) {
    return static_cast<int>((static_cast<int64_t>(length) + step - 1) / step);
}

// Axis-parallel lines that leave out their end point, so that lines meeting end to end and a
// bar crossing a line give the pixels the layout counts on.
void line(QPainter &p, int x1, int y1, int x2, int y2) {
    // Without this a line of no length would still paint one point.
    if (x1 == x2 && y1 == y2) return;
    // The end moves one pixel back towards the start: from 2 to 6 paints 2 to 5, and from 6 to 2
    // paints 6 to 3.
    p.drawLine(x1, y1, x2 - (x2 > x1) + (x2 < x1), y2 - (y2 > y1) + (y2 < y1));
}

} // namespace

// Mode 0 repeats the picture at its own size, 1 stretches it to the full width and repeats it
// downwards, 2 stretches it to the full height and repeats it sideways, and 3 stretches one copy
// over everything. A 100 by 50 picture on a 250 by 120 area gives 3 by 3 tiles in mode 0, and one
// column of three 250 by 50 tiles in mode 1. Any other mode gives the same default value as an
// empty picture or area.
TBkTiles BkTiles(QSize picture, QSize area, int mode) {
    TBkTiles t;
    if (picture.isEmpty() || area.isEmpty()) return t;
    switch (mode) {
    case 0:
        t = {picture, tilesToCover(area.width(), picture.width()),
             tilesToCover(area.height(), picture.height())};
        break;
    case 1:
        t = {QSize(area.width(), picture.height()), 1,
             tilesToCover(area.height(), picture.height())};
        break;
    case 2:
        t = {QSize(picture.width(), area.height()), tilesToCover(area.width(), picture.width()), 1};
        break;
    case 3:
        t = {area, 1, 1};
        break;
    default:
        break;
    }
    return t;
}

TxTreeView::TxTreeView(QWidget *parent)
    : QAbstractScrollArea(parent), m_color(palette().color(QPalette::Base)),
      m_fontColor(palette().color(QPalette::Text)) {
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel is painted here, from the composed picture or the colour.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    updateMetrics();
}

TxTreeView::~TxTreeView() {
    // The tree may outlive the view and must not go on notifying it.
    if (m_tree) m_tree->setObserver(nullptr);
}

void TxTreeView::SetTree(TocTree *tree) {
    // The old tree is detached before the rows, the expanded set and the selection, which all
    // point at its nodes, are dropped.
    if (m_tree) m_tree->setObserver(nullptr);
    m_tree = tree;
    m_rows.clear();
    m_expanded.clear();
    m_selected = nullptr;
    m_selectedRow = -1;
    m_contentWidth = 0;
    if (m_tree) {
        m_rows.reserve(static_cast<size_t>(m_tree->topLevelCount()));
        // Nothing is expanded yet, so the top-level nodes are all the rows there are.
        for (int i = 0; i < m_tree->topLevelCount(); ++i)
            m_rows.push_back({m_tree->topLevel(i), 0});
        m_tree->setObserver(this);
    }
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    rowsChanged();
}

// --- background ---------------------------------------------------------------------------------

bool TxTreeView::HasPicture() const {
    return m_picture && !m_picture->isEmpty();
}

// An empty name goes back to the plain colour. A name of no existing file changes nothing, while a
// file that exists but does not load removes the picture and still becomes the recorded name.
void TxTreeView::SetBkImage(const std::string &fileName) {
    if (fileName.empty()) {
        m_picture.reset();
        m_bkImage.clear();
        m_composed = QImage();
        viewport()->update();
        return;
    }
    if (!platform::fileExists(fileName)) return;
    m_bkImage = fileName;
    auto picture = std::make_unique<platform::Picture>();
    if (!picture->loadFromFile(fileName)) {
        m_picture.reset();
        m_composed = QImage();
        viewport()->update();
        return;
    }
    m_picture = std::move(picture);
    RebuildBackground();
}

void TxTreeView::RebuildBackground() {
    const QSize area = viewport()->size();
    // Recorded even when there is no picture, so that resizeEvent can tell whether the viewport
    // has changed since.
    m_composedSize = area;
    m_composed = QImage();
    if (HasPicture() && !area.isEmpty()) {
        m_composed = QImage(area, QImage::Format_ARGB32_Premultiplied);
        // A layout that places no picture still leaves a defined background.
        m_composed.fill(m_color);
        const QImage &source = m_picture->image();
        const TBkTiles tiles = BkTiles(source.size(), area, m_bkBmpMode);
        if (tiles.count() > 0) {
            // One scaled copy filled in as tiles: a small picture on a large control would
            // otherwise cost one scaling draw per tile.
            const QPixmap tile = QPixmap::fromImage(
                tiles.tile == source.size()
                    ? source
                    : source.scaled(tiles.tile, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            QPainter p(&m_composed);
            p.drawTiledPixmap(QRect(QPoint(0, 0), area), tile);
        }
    }
    viewport()->update();
}

void TxTreeView::SetColor(const QColor &color) {
    m_color = color;
    // The colour is filled in beneath the picture and shows through its transparent parts, so the
    // composed image has to be made again.
    if (HasPicture()) RebuildBackground();
    viewport()->update();
}

void TxTreeView::SetFontColor(const QColor &color) {
    m_fontColor = color;
    viewport()->update();
}

void TxTreeView::SetIndent(int pixels) {
    // The indent cell must be at least as wide as the button drawn in its middle.
    m_indent = std::max(pixels, 2 * ButtonHalfSize);
    // The content width includes the indent, so it is gathered afresh as rows are painted. The
    // text widths in the rows do not depend on the indent and stay.
    m_contentWidth = 0;
    updateScrollBars();
    viewport()->update();
}

void TxTreeView::SetImages(std::vector<QPixmap> images) {
    m_images = std::move(images);
    updateMetrics();
}

std::vector<QPixmap> TxTreeView::CatalogImages(const QStyle *style) {
    constexpr int Side = 16;
    QPixmap folder = style->standardIcon(QStyle::SP_DirIcon).pixmap(Side, Side);
    QPixmap item = style->standardIcon(QStyle::SP_FileIcon).pixmap(Side, Side);
    // The open text: the text's icon with a filled corner mark, so that the windows shown stand
    // out in a long list.
    QPixmap open = item.copy();
    {
        QPainter p(&open);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(QColor(0x1e, 0x6f, 0xd9));
        // The circle spans 7.5 to 15.5 on both axes, so its one-pixel outline ends exactly at the
        // icon's edge, 16.
        p.drawEllipse(QRectF(Side - 8.5, Side - 8.5, 8, 8));
    }
    // The order matters: paintRow uses a node's imageIndex as the position in this list.
    return {folder, item, open};
}

// --- rows ---------------------------------------------------------------------------------------

void TxTreeView::updateMetrics() {
    const QFontMetrics fm(font());
    int imageHeight = 0;
    // The first image stands for all of them, here and in the layout of the labels, so the images
    // should share one size.
    if (!m_images.empty()) imageHeight = qRound(m_images.front().deviceIndependentSize().height());
    m_rowHeight = std::max(fm.height(), imageHeight) + 2;
    m_contentWidth = 0;
    // A negative width means not measured; textWidthOf measures again when the row is next needed.
    for (const TTreeRow &r : m_rows)
        r.textWidth = -1;
    updateScrollBars();
    viewport()->update();
}

int TxTreeView::PageRows() const {
    // Counts whole rows only: 205 pixels of 20-pixel rows give 10, and the partly shown eleventh
    // is left out. The minimum of 1 keeps paging working in a very low window.
    return std::max(1, viewport()->height() / m_rowHeight);
}

int TxTreeView::TopRow() const {
    return verticalScrollBar()->value();
}

void TxTreeView::SetTopRow(int row) {
    // The scroll bar clamps the value to its range, so callers may pass a row before the first or
    // after the last.
    verticalScrollBar()->setValue(row);
}

void TxTreeView::updateScrollBars() {
    const int page = PageRows();
    QScrollBar *v = verticalScrollBar();
    // The largest top row leaves the last page full: 100 rows with 10 to a page scroll from 0 to
    // 90.
    v->setRange(0, std::max(0, static_cast<int>(m_rows.size()) - page));
    v->setPageStep(page);
    v->setSingleStep(1);
    QScrollBar *h = horizontalScrollBar();
    // m_contentWidth covers the rows painted so far, so this range can grow while the user scrolls
    // through the list.
    h->setRange(0, std::max(0, m_contentWidth - viewport()->width()));
    h->setPageStep(viewport()->width());
    h->setSingleStep(m_indent);
}

void TxTreeView::rowsChanged() {
    updateScrollBars();
    viewport()->update();
}

// Gives -1 for null and for a node below a collapsed one. Inserting or erasing rows can shift the
// selected node, so its cached row counts only while that row still holds it; otherwise the linear
// search finds it and refreshes the cache.
int TxTreeView::RowOf(const TocNode *node) const {
    if (!node) return -1;
    if (node == m_selected && m_selectedRow >= 0 &&
        m_selectedRow < static_cast<int>(m_rows.size()) && m_rows[m_selectedRow].node == node)
        return m_selectedRow;
    const auto it = std::find_if(m_rows.begin(), m_rows.end(),
                                 [node](const TTreeRow &r) { return r.node == node; });
    if (it == m_rows.end()) return -1;
    const int row = static_cast<int>(it - m_rows.begin());
    if (node == m_selected) m_selectedRow = row;
    return row;
}

// The first row after the shown descendants of row: with levels 1, 2, 3, 2, 1 the subtree of row 0
// ends at 4. Without shown descendants it is simply row + 1.
int TxTreeView::subtreeEnd(int row) const {
    const int level = m_rows[static_cast<size_t>(row)].level;
    size_t end = static_cast<size_t>(row) + 1;
    while (end < m_rows.size() && m_rows[end].level > level)
        ++end;
    return static_cast<int>(end);
}

void TxTreeView::collectShown(const TocNode *node, int level, std::vector<TTreeRow> &out) const {
    // An explicit stack: catalogs nest thousands of levels deep at worst.
    std::vector<std::pair<const TocNode *, int>> stack{{node, 0}};
    while (!stack.empty()) {
        auto &[parent, next] = stack.back();
        if (next >= parent->childCount()) {
            stack.pop_back();
            continue;
        }
        TocNode *child = parent->child(next++);
        // The stack depth gives the level: for a node at level 2, its children are met with one
        // entry on the stack and get 3, its grandchildren with two and get 4.
        out.push_back({child, level + static_cast<int>(stack.size())});
        // The push may move the stack's storage and leave parent and next dangling, so next is
        // advanced before it and neither is used after it.
        if (child->childCount() > 0 && IsExpanded(child)) stack.push_back({child, 0});
    }
}

// Descendants that were expanded before come back with their own rows, because collapsing a node
// leaves their marks in m_expanded.
void TxTreeView::Expand(TocNode *node) {
    if (!node || node->childCount() == 0 || IsExpanded(node)) return;
    m_expanded.insert(node);
    const int row = RowOf(node);
    if (row < 0) return; // shown as expanded once its ancestors are
    std::vector<TTreeRow> shown;
    collectShown(node, m_rows[static_cast<size_t>(row)].level, shown);
    m_rows.insert(m_rows.begin() + row + 1, shown.begin(), shown.end());
    rowsChanged();
}

void TxTreeView::Collapse(TocNode *node) {
    if (!node || !IsExpanded(node)) return;
    m_expanded.erase(node);
    const int row = RowOf(node);
    // A node that is not shown has no rows to erase; clearing its mark is enough.
    if (row < 0) return;
    m_rows.erase(m_rows.begin() + row + 1, m_rows.begin() + subtreeEnd(row));
    // A selection anywhere below the node has just lost its row, so it moves up to the node. The
    // node's own row is still right, since only rows after it were erased.
    for (const TocNode *a = m_selected ? m_selected->parent() : nullptr; a; a = a->parent()) {
        if (a == node) {
            m_selected = node;
            m_selectedRow = row;
            break;
        }
    }
    rowsChanged();
}

void TxTreeView::Toggle(TocNode *node) {
    if (IsExpanded(node))
        Collapse(node);
    else
        Expand(node);
}

// Expands the ancestors but not the node itself, and leaves the selection alone.
void TxTreeView::MakeVisible(TocNode *node) {
    if (!node) return;
    std::vector<TocNode *> ancestors;
    for (TocNode *a = node->parent(); a; a = a->parent())
        ancestors.push_back(a);
    // Outermost first, so that each expand finds its node already shown.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        Expand(*it);
    const int row = RowOf(node);
    if (row >= 0) ensureRowVisible(row);
}

void TxTreeView::SetSelected(TocNode *node) {
    if (!node) {
        // The row is looked up while m_selected still names the node, so that its highlight can be
        // painted away.
        const int old = RowOf(m_selected);
        m_selected = nullptr;
        m_selectedRow = -1;
        updateRow(old);
        return;
    }
    // The node needs a row before selectRow can take it, and one under collapsed folders has none
    // until they are expanded.
    MakeVisible(node);
    const int row = RowOf(node);
    if (row >= 0) selectRow(row);
}

void TxTreeView::selectRow(int row) {
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
    // Found before the selection changes, because both rows need repainting. With nothing selected
    // it is -1, which updateRow ignores.
    const int old = RowOf(m_selected);
    m_selected = m_rows[static_cast<size_t>(row)].node;
    m_selectedRow = row;
    updateRow(old);
    updateRow(row);
    ensureRowVisible(row);
}

// Scrolls no further than needed: with 10 rows to a page and row 0 on top, row 12 makes row 3 the
// top one and appears as the last of the page.
void TxTreeView::ensureRowVisible(int row) {
    const int top = TopRow();
    const int page = PageRows();
    if (row < top)
        SetTopRow(row);
    else if (row >= top + page)
        SetTopRow(row - page + 1);
}

void TxTreeView::updateRow(int row) {
    const int top = TopRow();
    // The row just after the page is let through, as it may be partly visible at the bottom.
    if (row < top || row > top + PageRows()) return;
    viewport()->update(0, (row - top) * m_rowHeight, viewport()->width(), m_rowHeight);
}

bool TxTreeView::hasNextSibling(const TocNode *node) const {
    const int siblings =
        node->parent() ? node->parent()->childCount() : (m_tree ? m_tree->topLevelCount() : 0);
    return node->row() + 1 < siblings;
}

// --- geometry -----------------------------------------------------------------------------------

TxTreeView::RowGeometry TxTreeView::geometryOf(int row) const {
    RowGeometry g;
    // Viewport coordinates: with row 3 on top and 20-pixel rows, row 5 lies from 40 to 60 and has
    // its middle at 50. A row above the top one gets a negative position.
    g.top = (row - TopRow()) * m_rowHeight;
    g.bottom = g.top + m_rowHeight;
    // Level 2 with an indent of 20 and no horizontal scrolling starts at 40; the button and the
    // vertical tree line are centred on 50.
    g.x = m_rows[static_cast<size_t>(row)].level * m_indent - horizontalScrollBar()->value();
    g.mx = g.x + m_indent / 2;
    g.my = g.top + (g.bottom - g.top) / 2;
    return g;
}

QString TxTreeView::displayText(const TocNode *node) const {
    return platform::toQString(node->text());
}

int TxTreeView::labelLeft(int row) const {
    const RowGeometry g = geometryOf(row);
    // The horizontal tree line ends here, half a button past the indent cell, and the image
    // follows. Without images the label starts at once.
    int x2 = g.x + m_indent + ButtonHalfSize;
    if (!m_images.empty()) x2 += qRound(m_images.front().deviceIndependentSize().width());
    return x2;
}

QRect TxTreeView::RowRect(const TocNode *node) const {
    const int row = RowOf(node);
    if (row < 0) return {};
    const RowGeometry g = geometryOf(row);
    return QRect(0, g.top, viewport()->width(), m_rowHeight);
}

QRect TxTreeView::ButtonRect(const TocNode *node) const {
    const int row = RowOf(node);
    // RowOf gives -1 for null, so the row test must come before the node is asked for its
    // children.
    if (row < 0 || node->childCount() == 0) return {};
    const RowGeometry g = geometryOf(row);
    return QRect(g.mx - ButtonHalfSize, g.my - ButtonHalfSize, 2 * ButtonHalfSize,
                 2 * ButtonHalfSize);
}

QRect TxTreeView::LabelRect(const TocNode *node) const {
    const int row = RowOf(node);
    if (row < 0) return {};
    const RowGeometry g = geometryOf(row);
    const int width = textWidthOf(QFontMetrics(font()), row, displayText(node));
    // The same width and margins as the selection bar in paintRow; the two must change together.
    return QRect(labelLeft(row), g.top, width + 2 * LabelMargin, m_rowHeight);
}

TocNode *TxTreeView::NodeAt(const QPoint &pos) const {
    // Division rounds towards zero, so a position slightly above the viewport would otherwise hit
    // the top row.
    if (pos.y() < 0) return nullptr;
    const int row = TopRow() + pos.y() / m_rowHeight;
    return row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(row)].node : nullptr;
}

bool TxTreeView::onButton(int row, const QPoint &pos) const {
    // The whole indent cell of the node's level answers, not only the small square.
    if (m_rows[static_cast<size_t>(row)].node->childCount() == 0) return false;
    // The cell's left edge already has the horizontal scrolling taken off, so it compares directly
    // with the mouse position.
    const RowGeometry g = geometryOf(row);
    return pos.x() >= g.x && pos.x() < g.x + m_indent;
}

// --- painting -----------------------------------------------------------------------------------

void TxTreeView::paintEvent(QPaintEvent *e) {
    QPainter p(viewport());
    const QRect damaged = e->rect();
    const bool picture = HasPicture() && !m_composed.isNull();
    p.fillRect(damaged, m_color);
    // The composed picture is as large as the viewport, so the damaged rectangle serves as both
    // source and target, and scrolling does not move the picture.
    if (picture) p.drawImage(damaged.topLeft(), m_composed, damaged);
    if (m_rows.empty()) return;
    const int top = TopRow();
    // Only the rows touched by the damage are painted: from y 30 to 69 with 20-pixel rows these
    // are top + 1 to top + 3.
    const int first = top + std::max(0, damaged.top()) / m_rowHeight;
    const int last =
        std::min(static_cast<int>(m_rows.size()) - 1, top + damaged.bottom() / m_rowHeight);
    p.setFont(font());
    const QFontMetrics fm(font());
    for (int row = first; row <= last; ++row)
        paintRow(p, fm, row, picture);
}

int TxTreeView::textWidthOf(const QFontMetrics &fm, int row, const QString &text) const {
    // Measuring shapes the text as drawing does: once per row shown is enough.
    int &width = m_rows[static_cast<size_t>(row)].textWidth;
    if (width < 0) width = fm.horizontalAdvance(text);
    return width;
}

void TxTreeView::paintRow(QPainter &p, const QFontMetrics &fm, int row, bool picture) {
    const TTreeRow &r = m_rows[static_cast<size_t>(row)];
    const TocNode *node = r.node;
    const RowGeometry g = geometryOf(row);
    const int i = m_indent;
    const int gs = ButtonHalfSize;
    const bool children = node->childCount() > 0;

    const QString text = displayText(node);
    const int x2 = labelLeft(row);
    const int textWidth = textWidthOf(fm, row, text);
    QColor textColor = m_fontColor;
    if (node == m_selected) {
        // The active colours are asked for by name, so the selection looks the same when the
        // window is not the active one.
        textColor = palette().color(QPalette::Active, QPalette::HighlightedText);
        p.fillRect(QRect(x2, g.top, textWidth + 2 * LabelMargin, m_rowHeight),
                   palette().color(QPalette::Active, QPalette::Highlight));
    }

    p.setPen(QPen(m_fontColor, 0));
    p.setBrush(Qt::NoBrush);
    // Starts at the button's edge, or at the vertical line for a leaf, and runs to where the image
    // or label begins.
    line(p, children ? g.mx + gs : g.mx, g.my, g.x + i + gs, g.my);
    // Over a picture the button is hollow: the vertical tree line must stop at its edge, or it
    // crosses the bar and an expanded node shows a plus.
    const int above = children && picture ? g.my - gs : g.my;
    // The square is 2 * gs high from my - gs, so my + gs - 1 is its last pixel row.
    const int below = children && picture ? g.my + gs - 1 : g.my;
    // As line leaves out its end, this one reaches exactly g.top, and the one going down reaches
    // g.bottom.
    line(p, g.mx, above, g.mx, g.top - 1);
    // A following row of the same level is a sibling in itself. The tree is asked in the other
    // cases, as when the node's own children come next.
    const bool nextOnSameLevel = static_cast<size_t>(row) + 1 < m_rows.size() &&
                                 m_rows[static_cast<size_t>(row) + 1].level == r.level;
    if (nextOnSameLevel || hasNextSibling(node)) line(p, g.mx, below, g.mx, g.bottom + 1);
    if (children) {
        const QRect square(g.mx - gs, g.my - gs, 2 * gs, 2 * gs);
        if (!picture) p.fillRect(square, m_color);
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's size, so a
        // pixel is taken off to stay inside the square.
        p.drawRect(square.adjusted(0, 0, -1, -1));
        line(p, g.mx - gs + 2, g.my, g.mx + gs - 2, g.my);
    }
    // On a leaf this bar lies on the tree line.
    if (!IsExpanded(node)) line(p, g.mx, g.my - gs + 2, g.mx, g.my + gs - 2);
    int ax = g.mx;
    for (const TocNode *a = node->parent(); a; a = a->parent()) {
        ax -= i;
        if (ax < 0) break; // every further ancestor lies further left, off the client
        // An ancestor's line passes through this row only when a later sibling of that ancestor
        // follows further down.
        if (hasNextSibling(a)) line(p, ax, g.top, ax, g.bottom);
    }

    if (!m_images.empty()) {
        const int image = node->imageIndex();
        const int height = qRound(m_images.front().deviceIndependentSize().height());
        // An index outside the list draws no image, but the label keeps its place, so the texts
        // stay aligned.
        if (image >= 0 && image < static_cast<int>(m_images.size()))
            p.drawPixmap(g.x + i + gs, g.my - height / 2, m_images[static_cast<size_t>(image)]);
    }

    p.setPen(textColor);
    // drawText takes the baseline: in a row of 22 with a font height of 16 and an ascent of 12 it
    // lies 3 + 12 = 15 below the row's top.
    p.drawText(x2 + LabelMargin, g.top + (m_rowHeight - fm.height()) / 2 + fm.ascent(), text);

    // The scroll position, which x2 has taken off, is added back, so the content width does not
    // depend on how far the view is scrolled.
    const int right = x2 + textWidth + 2 * LabelMargin + horizontalScrollBar()->value();
    if (right > m_contentWidth) {
        m_contentWidth = right;
        // Not while painting: a bar that appears resizes the client area.
        QMetaObject::invokeMethod(
            this, [this] { updateScrollBars(); }, Qt::QueuedConnection);
    }
}

// --- events -------------------------------------------------------------------------------------

void TxTreeView::resizeEvent(QResizeEvent *e) {
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
    // Composing scales and tiles the whole picture, so it is skipped when the viewport still has
    // the size last composed for.
    if (viewport()->size() != m_composedSize) RebuildBackground();
}

void TxTreeView::changeEvent(QEvent *e) {
    QAbstractScrollArea::changeEvent(e);
    // A new font changes the row height and makes the measured text widths useless.
    if (e->type() == QEvent::FontChange) updateMetrics();
}

void TxTreeView::scrollContentsBy(int, int) {
    // The picture stays put while the rows move: moving pixels would drag it along.
    viewport()->update();
}

void TxTreeView::keyPressEvent(QKeyEvent *e) {
    const int count = static_cast<int>(m_rows.size());
    if (count == 0) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    if (e->modifiers() & Qt::ControlModifier) {
        // Ctrl with a moving key scrolls and leaves the selection where it is.
        switch (e->key()) {
        case Qt::Key_Up:
            SetTopRow(TopRow() - 1);
            return;
        case Qt::Key_Down:
            SetTopRow(TopRow() + 1);
            return;
        case Qt::Key_PageUp:
            SetTopRow(TopRow() - PageRows());
            return;
        case Qt::Key_PageDown:
            SetTopRow(TopRow() + PageRows());
            return;
        case Qt::Key_Home:
            SetTopRow(0);
            return;
        case Qt::Key_End:
            SetTopRow(count);
            return;
        default:
            break;
        }
    }
    // With no selection this is -1: Up then takes row 0, and so does Down through -1 + 1.
    const int current = RowOf(m_selected);
    // One row less than a page, so that a row of the old page stays in sight; at least 1, or a
    // view one row high would not move.
    const int page = std::max(1, PageRows() - 1);
    TocNode *node = current >= 0 ? m_rows[static_cast<size_t>(current)].node : nullptr;
    switch (e->key()) {
    case Qt::Key_Up:
        selectRow(current < 0 ? 0 : std::max(0, current - 1));
        return;
    case Qt::Key_Down:
        selectRow(std::min(count - 1, current + 1));
        return;
    case Qt::Key_Home:
        selectRow(0);
        return;
    case Qt::Key_End:
        selectRow(count - 1);
        return;
    case Qt::Key_PageUp:
        selectRow(std::max(0, current - page));
        return;
    case Qt::Key_PageDown:
        selectRow(std::min(count - 1, std::max(0, current) + page));
        return;
    case Qt::Key_Left:
        if (!node) return;
        // The first Left closes an expanded node, and the next one goes to its parent.
        if (IsExpanded(node))
            Collapse(node);
        else if (node->parent())
            SetSelected(node->parent());
        return;
    case Qt::Key_Right:
        if (!node || node->childCount() == 0) return;
        // The first Right expands the node. On an expanded node the next row is its first child,
        // so the second Right steps into it.
        if (!IsExpanded(node))
            Expand(node);
        else
            selectRow(current + 1);
        return;
    case Qt::Key_Plus:
        Expand(node);
        return;
    case Qt::Key_Minus:
        Collapse(node);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!node) return;
        // Enter opens as a double-click does.
        if (node->childCount() > 0) Toggle(node);
        // Raised for folders as well, and last, since the handler may reload the tree and free the
        // node.
        if (OnDblClick) OnDblClick(this);
        return;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

void TxTreeView::mousePressEvent(QMouseEvent *e) {
    const QPoint pos = e->position().toPoint();
    TocNode *node = NodeAt(pos);
    if (!node || (e->button() != Qt::LeftButton && e->button() != Qt::RightButton)) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    const int row = RowOf(node);
    // A click on the button opens or closes the node without selecting it.
    if (e->button() == Qt::LeftButton && onButton(row, pos)) {
        Toggle(node);
        return;
    }
    // A right click selects too, so that the pop-up menu acts on the node under the mouse.
    selectRow(row);
}

void TxTreeView::mouseDoubleClickEvent(QMouseEvent *e) {
    const QPoint pos = e->position().toPoint();
    TocNode *node = NodeAt(pos);
    if (!node || e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(e);
        return;
    }
    const int row = RowOf(node);
    // Qt sends a double-click in place of the second press, so fast clicking on a button has to
    // toggle here as well.
    if (onButton(row, pos)) {
        Toggle(node);
        return;
    }
    selectRow(row);
    if (node->childCount() > 0) Toggle(node);
    // Last: the handler may reload the tree.
    if (OnDblClick) OnDblClick(this);
}

// --- tree notifications -------------------------------------------------------------------------

void TxTreeView::nodeAboutToBeAdded(TocNode *, int) {}

void TxTreeView::nodeAdded(TocNode *node) {
    TocNode *parent = node->parent();
    if (!parent) {
        // A top-level node is the last of all.
        m_rows.push_back({node, 0});
        rowsChanged();
        return;
    }
    // The parent's first child gives it a button. Searched only among the rows on screen:
    // loading adds hundreds of thousands of nodes.
    if (parent->childCount() == 1) {
        const int top = TopRow();
        // One row past the page is included for the partly visible one at the bottom.
        const int end = std::min(static_cast<int>(m_rows.size()), top + PageRows() + 1);
        for (int row = top; row < end; ++row)
            if (m_rows[static_cast<size_t>(row)].node == parent) updateRow(row);
    }
    // A collapsed parent needs no new row; Expand collects its children when it is opened.
    if (!IsExpanded(parent)) return;
    const int row = RowOf(parent);
    if (row < 0) return;
    // The node goes in as its parent's last child, after all rows below the parent: with the
    // parent at row 4, level 1, and its descendants in rows 5 to 7, it becomes row 8 at level 2.
    m_rows.insert(m_rows.begin() + subtreeEnd(row),
                  TTreeRow{node, m_rows[static_cast<size_t>(row)].level + 1});
    rowsChanged();
}

void TxTreeView::treeAboutToBeCleared() {
    // The nodes are about to go: nothing may point at them from here on.
    m_rows.clear();
    // A node made later can get the address of a freed one and would appear expanded if the old
    // mark stayed.
    m_expanded.clear();
    m_selected = nullptr;
    m_selectedRow = -1;
}

void TxTreeView::treeCleared() {
    // The scroll bars and the repaint wait until here, when the tree is empty.
    m_contentWidth = 0;
    rowsChanged();
}

// Rows out of sight need nothing, because paintRow reads the image index afresh when they come
// into view.
void TxTreeView::imageIndexChanged(TocNode *node) {
    const int top = TopRow();
    const int end = std::min(static_cast<int>(m_rows.size()), top + PageRows() + 1);
    for (int row = top; row < end; ++row)
        if (m_rows[static_cast<size_t>(row)].node == node) updateRow(row);
}

void TxTreeView::treeDestroyed() {
    // Cleared first, so that neither the destructor nor SetTree calls into the tree that is gone.
    m_tree = nullptr;
    treeAboutToBeCleared();
    treeCleared();
}
