#pragma once
// The catalog's tree control: the nodes of a TocTree drawn by the control itself (lines, expand
// buttons, icon, text, selection) over a background picture fixed to the control.
//
// Rows have one height, and the control keeps a flat vector of the rows it shows (the expanded
// part of the tree, in tree order). Expanding a folder inserts its shown descendants into that
// vector in one step and collapsing erases them in one step; painting, hit testing and the keys
// read only the rows on screen, so a tree of 400,000 nodes costs what its visible page costs.
//
// The picture is laid out once per size change into a bitmap of the client size; a paint copies
// the damaged part of that bitmap and draws the rows over it. Since the picture stays put while
// the rows move, every scroll (bars, wheel, keys) repaints the whole client area instead of
// moving pixels.

#include "catalog/catanode.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class QFontMetrics;
class QStyle;

namespace platform {
class Picture;
}

// How the background picture covers the client area: `columns` × `rows` copies of the picture
// scaled to `tile`, the first at (0, 0), each next one right of or below the last; the copies
// past the right or bottom edge are clipped. Mode 0 tiles the picture at its natural size, 1
// repeats strips of the client's width downwards, 2 strips of the client's height to the right,
// 3 stretches one copy over the area; any other mode, an empty picture or an empty area gives no
// tiles.
struct TBkTiles {
    QSize tile;
    int columns = 0;
    int rows = 0;
    int count() const { return columns * rows; }
};
TBkTiles BkTiles(QSize picture, QSize area, int mode);

// One shown row: the node and its depth (0 for a top-level node).
struct TTreeRow {
    TocNode *node = nullptr;
    int level = 0;
    // The text's width in the item font once painted, -1 before; it fits in the padding.
    mutable int textWidth = -1;
};

class TxTreeView : public QAbstractScrollArea, public TocTreeObserver {
    Q_OBJECT
public:
    // Half the side of an expand button, and how far each row's horizontal line, icon and text
    // stand right of the indent.
    static constexpr int ButtonHalfSize = 5;

    explicit TxTreeView(QWidget *parent = nullptr);
    ~TxTreeView() override;

    // The tree shown; not owned. The control becomes the tree's observer, so it follows nodes
    // added while a catalog loads and a clear. Null shows nothing. A caller that needs the
    // notifications as well passes them on to the control (it is a TocTreeObserver).
    void SetTree(TocTree *tree);
    TocTree *Tree() const { return m_tree; }

    // The background picture's full path. Setting an empty name drops the picture; a name of an
    // existing file loads it (a file that does not load leaves no picture, quietly); a name of
    // no existing file changes nothing.
    const std::string &BkImage() const { return m_bkImage; }
    void SetBkImage(const std::string &fileName);
    // The picture's layout (see BkTiles); takes effect at the next RebuildBackground, so set it
    // before BkImage.
    int BkBmpMode() const { return m_bkBmpMode; }
    void SetBkBmpMode(int mode) { m_bkBmpMode = mode; }
    bool HasPicture() const;
    // Lays the picture out into the composed background of the client size and repaints.
    void RebuildBackground();
    // The composed background (null when there is no picture), for what paints over it.
    const QImage &ComposedBackground() const { return m_composed; }

    // The background where no picture is, and the colour of the lines, buttons and text; the
    // item font is the control's font().
    QColor Color() const { return m_color; }
    void SetColor(const QColor &color);
    QColor FontColor() const { return m_fontColor; }
    void SetFontColor(const QColor &color);
    // Pixels per level.
    int Indent() const { return m_indent; }
    void SetIndent(int pixels);

    // The image list, indexed by each node's image index; empty for none. All images have the
    // size of the first.
    void SetImages(std::vector<QPixmap> images);
    const std::vector<QPixmap> &Images() const { return m_images; }
    // The catalog image list taken from the style: 0 folder, 1 text, 2 text with an open window.
    static std::vector<QPixmap> CatalogImages(const QStyle *style);

    TocNode *Selected() const { return m_selected; }
    // Selects a node, expanding its ancestors and scrolling it into view; null clears the
    // selection.
    void SetSelected(TocNode *node);
    // Expands the node's ancestors and scrolls the node into view.
    void MakeVisible(TocNode *node);

    bool IsExpanded(const TocNode *node) const { return m_expanded.count(node) != 0; }
    // Only nodes with children expand. A collapsed node keeps the state of its descendants, so
    // expanding it again shows them as they were. A selection inside a collapsed subtree moves
    // to the collapsed node.
    void Expand(TocNode *node);
    void Collapse(TocNode *node);
    void Toggle(TocNode *node);

    // The rows shown, in order; patched on expand, collapse and additions.
    const std::vector<TTreeRow> &VisibleRows() const { return m_rows; }
    // Index of the row at the top of the client area.
    int TopRow() const;
    void SetTopRow(int row);
    int RowHeight() const { return m_rowHeight; }
    // Whole rows that fit the client area (at least 1).
    int PageRows() const;
    // The row of a node, or -1 when it is not shown.
    int RowOf(const TocNode *node) const;
    // The node under a point of the client area, or null.
    TocNode *NodeAt(const QPoint &pos) const;
    // In client coordinates: the node's full-width row, its expand button (empty without
    // children), and its label (the text's rectangle, which the selection highlight fills). All
    // empty when the node is not shown.
    QRect RowRect(const TocNode *node) const;
    QRect ButtonRect(const TocNode *node) const;
    QRect LabelRect(const TocNode *node) const;

    // Raised on a double-click on a row (after a folder's expand or collapse) and on Enter,
    // with the clicked node selected; only when assigned.
    std::function<void(TxTreeView *)> OnDblClick;

    // TocTreeObserver
    void nodeAboutToBeAdded(TocNode *parent, int row) override;
    void nodeAdded(TocNode *node) override;
    void treeAboutToBeCleared() override;
    void treeCleared() override;
    void imageIndexChanged(TocNode *node) override;
    void treeDestroyed() override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    struct RowGeometry {
        int x, mx, my, top, bottom;
    };
    RowGeometry geometryOf(int row) const;
    QString displayText(const TocNode *node) const;
    int labelLeft(int row) const;
    void paintRow(QPainter &p, const QFontMetrics &fm, int row, bool picture);
    int textWidthOf(const QFontMetrics &fm, int row, const QString &text) const;
    bool hasNextSibling(const TocNode *node) const;
    // The index past the last shown descendant of the row's node.
    int subtreeEnd(int row) const;
    // Appends the shown descendants of a node (those under expanded nodes) in tree order.
    void collectShown(const TocNode *node, int level, std::vector<TTreeRow> &out) const;
    void selectRow(int row);
    void ensureRowVisible(int row);
    void updateRow(int row);
    void rowsChanged();
    void updateMetrics();
    void updateScrollBars();
    bool onButton(int row, const QPoint &pos) const;

    TocTree *m_tree = nullptr;
    std::vector<TTreeRow> m_rows;
    std::unordered_set<const TocNode *> m_expanded;
    TocNode *m_selected = nullptr;
    // Where the selection was last seen in m_rows; checked before use.
    mutable int m_selectedRow = -1;

    std::string m_bkImage;
    int m_bkBmpMode = 1;
    std::unique_ptr<platform::Picture> m_picture;
    QImage m_composed;
    QSize m_composedSize;

    QColor m_color;
    QColor m_fontColor;
    int m_indent = 19;
    int m_rowHeight = 18;
    std::vector<QPixmap> m_images;
    // The widest row painted since the rows last changed wholesale; the horizontal bar's extent.
    int m_contentWidth = 0;
};
