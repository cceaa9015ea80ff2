// The catalog's tree control: the background layouts, the expand buttons, the rows it shows as
// the tree changes, the keys and the repaints that keep the picture fixed while rows scroll.
#include "catalog/xtreeunt.h"

#include "support/testsupport.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Appends a child, or a top-level node when parent is null. The kind also picks the image and the
// path: an item "a1" gets "/c/a1", while a folder gets "/c/" whatever its text.
TocNode *add(TocTree &tree, TocNode *parent, const std::string &text, ENodeKind kind = nkItem) {
    return tree.addChild(parent, text, kind == nkItem ? imgItem : imgFolder, kind,
                         kind == nkItem ? "/c/" + text : std::string("/c/"));
}

// The rows the control should show, walked from the tree itself: the oracle for the flat vector
// that expand, collapse and the notifications patch.
std::vector<std::string> expectedRows(const TxTreeView &view, const TocTree &tree) {
    std::vector<std::string> out;
    // An explicit stack gives the order from top to bottom. Siblings are pushed last to first, so
    // the first is popped first and its children come out before the next sibling: for A with
    // child a1 and sibling B, the result is A, a1, B.
    std::vector<const TocNode *> stack;
    for (int i = tree.topLevelCount() - 1; i >= 0; --i)
        stack.push_back(tree.topLevel(i));
    while (!stack.empty()) {
        const TocNode *n = stack.back();
        stack.pop_back();
        // One dot for each level, so a node at level 2 named x1 reads "..x1" and a row with the
        // wrong depth shows up in the comparison.
        out.push_back(std::string(static_cast<size_t>(n->level()), '.') + std::string(n->text()));
        // Children of a collapsed node are skipped whole, even if a folder among them is still
        // marked as expanded.
        if (view.IsExpanded(n))
            for (int i = n->childCount() - 1; i >= 0; --i)
                stack.push_back(n->child(i));
    }
    return out;
}

// Reads the control's own flat rows in the same notation as expectedRows. Each row stores its
// level, which is checked against the node's level on the way. EXPECT is used because ASSERT
// cannot return from a function with a result.
std::vector<std::string> shownRows(const TxTreeView &view) {
    std::vector<std::string> out;
    for (const TTreeRow &r : view.VisibleRows()) {
        EXPECT_EQ(r.level, r.node->level()) << r.node->text();
        out.push_back(std::string(static_cast<size_t>(r.level), '.') + std::string(r.node->text()));
    }
    return out;
}

// A shown control with fixed colours and a client area of exactly the given size.
struct View {
    // Declared before the view, so it is destroyed after it: in these tests the control does not
    // outlive its tree. TreeGoingFirstLeavesTheControlEmpty covers the opposite order.
    TocTree tree;
    TxTreeView view;
    int dblClicks = 0;
    TocNode *dblClicked = nullptr;

    // Without a frame or scroll bars the viewport is as large as the widget, so the pixel
    // positions in the tests can be worked out from this size. The default 230 x 400 is the area
    // the background cases count on.
    explicit View(QSize client = QSize(230, 400)) {
        view.setFrameShape(QFrame::NoFrame);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.SetColor(Qt::white);
        view.SetFontColor(Qt::black);
        view.SetTree(&tree);
        // The handler reads the selection at the moment of the event, so a test of dblClicked also
        // proves that the row was selected before the event was raised.
        view.OnDblClick = [this](TxTreeView *sender) {
            ++dblClicks;
            dblClicked = sender->Selected();
        };
        view.resize(client);
        view.show();
        // Waits until the window is on screen, since tests that record paints need real paint
        // events. A constructor cannot use ASSERT, so a failure here is reported and the test goes
        // on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Renders the viewport anew at each call, through its paint code. A paint recorder sees that
    // as a paint too, so a test that waits for a repaint must not call this while it waits.
    QImage shot() { return view.viewport()->grab().toImage(); }
    // The alpha byte is masked off so that the result compares equal to plain RGB constants such
    // as White.
    QRgb pixel(QPoint p) { return shot().pixel(p) & 0xffffff; }
};

constexpr QRgb White = 0xffffff;
constexpr QRgb Black = 0x000000;

// Records the region of every paint of the client area.
class PaintRecorder : public QObject {
public:
    // The filter is installed on the viewport, because a scroll area paints its content there and
    // not on itself.
    explicit PaintRecorder(QWidget *viewport) { viewport->installEventFilter(this); }
    QRegion painted;
    // Regions add up over several paints until the test resets painted, so a repaint split into
    // parts still counts as whole. Returning false lets the event go on to the viewport, which
    // would otherwise not paint.
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent *>(e)->region();
        return false;
    }
};

// --- background ---------------------------------------------------------------------------------

struct TilesCase {
    // Input is the picture size, the area and the mode. Expected are the size one copy is drawn at
    // and how many copies lie side by side and below each other; zero counts mean that nothing is
    // drawn.
    const char *name;
    QSize picture, area;
    int mode;
    QSize tile;
    int columns, rows;
};

TEST(BkTiles, LayoutsCoverTheAreaAsEachModeSays) {
    // Counts round up, so a partly visible tile is included: 230 / 100 gives 3 columns with 30
    // pixels of the last one in view, and 400 / 50 gives exactly 8 rows. An exact fit such as 200
    // / 100 must stay at 2.
    const TilesCase cases[] = {
        {"tiled: 3 columns (the last clipped) by 8 rows",
         {100, 50},
         {230, 400},
         0,
         {100, 50},
         3,
         8},
        {"tiled on an exact multiple: no extra column or row",
         {100, 50},
         {200, 100},
         0,
         {100, 50},
         2,
         2},
        {"width-stretched strips repeated downwards", {100, 50}, {230, 400}, 1, {230, 50}, 1, 8},
        {"height-stretched strips repeated to the right",
         {100, 50},
         {230, 400},
         2,
         {100, 400},
         3,
         1},
        {"stretched once over the whole area", {100, 50}, {230, 400}, 3, {230, 400}, 1, 1},
        {"an unknown mode places nothing", {100, 50}, {230, 400}, 7, {}, 0, 0},
        {"an empty picture places nothing", {0, 0}, {230, 400}, 0, {}, 0, 0},
        {"an empty area places nothing", {100, 50}, {0, 400}, 3, {}, 0, 0},
        {"a one-pixel picture on a wide area counts without overflow",
         {1, 1},
         {30000, 2},
         0,
         {1, 1},
         30000,
         2},
    };
    for (const auto &c : cases) {
        const TBkTiles t = BkTiles(c.picture, c.area, c.mode);
        EXPECT_EQ(t.tile, c.tile) << c.name;
        EXPECT_EQ(t.columns, c.columns) << c.name;
        EXPECT_EQ(t.rows, c.rows) << c.name;
    }
}

// A 100 x 50 picture, left half red, right half blue: where each colour lands tells the layout.
std::string halvesPicture(const testsupport::TempDir &dir) {
    // The colour seam lies at half the width of a drawn tile, so a stretch to 230 moves it from 50
    // to 115. PNG stores the pixels without loss, which lets the tests compare exact colours.
    QImage img(100, 50, QImage::Format_RGB32);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            img.setPixel(x, y, x < 50 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    const std::string path = dir.file("halves.png");
    EXPECT_TRUE(img.save(QString::fromStdString(path)));
    return path;
}

TEST(TxTreeView, ComposedBackgroundPlacesThePictureByMode) {
    testsupport::TempDir dir;
    const std::string picture = halvesPicture(dir);
    constexpr QRgb Red = 0xff0000, Blue = 0x0000ff;
    struct Case {
        const char *name;
        int mode;
        QPoint red, blue;
    };
    // For unstretched widths the probe is taken modulo 100: x 210 is 10 into the third tile and
    // red, x 160 is 60 into the second and blue. Where the width is stretched, 100 and 130 lie on
    // either side of 115. The low probes also prove the downward cover: y 390 falls in the eighth
    // strip of 50.
    const Case cases[] = {
        {"tiled: the third column starts at 200", 0, {210, 360}, {260 - 100, 360}},
        {"strips stretched to 230 wide: halves meet at 115", 1, {100, 390}, {130, 390}},
        {"strips stretched to 400 high, natural width", 2, {210, 300}, {160, 300}},
        {"stretched over all: halves meet at 115", 3, {100, 200}, {130, 200}},
    };
    View v;
    for (const auto &c : cases) {
        v.view.SetBkBmpMode(c.mode);
        v.view.SetBkImage(picture);
        ASSERT_TRUE(v.view.HasPicture()) << c.name;
        // The composed image is checked first and the painted viewport after it, so a failure
        // tells whether composing or painting went wrong.
        const QImage &bk = v.view.ComposedBackground();
        ASSERT_EQ(bk.size(), QSize(230, 400)) << c.name;
        EXPECT_EQ(bk.pixel(c.red) & 0xffffff, Red) << c.name;
        EXPECT_EQ(bk.pixel(c.blue) & 0xffffff, Blue) << c.name;
        EXPECT_EQ(v.pixel(c.red), Red) << c.name << ": the paint copies the composed picture";
    }
    v.view.SetBkBmpMode(7);
    v.view.SetBkImage(picture);
    EXPECT_EQ(v.pixel({100, 200}), White) << "mode 7 shows no picture";

    // Brings a visible picture back after mode 7; without it, the checks on the missing file could
    // not show that the old picture stays.
    v.view.SetBkBmpMode(3);
    v.view.SetBkImage(picture);
    v.view.SetBkImage(dir.file("missing.png"));
    EXPECT_EQ(v.view.BkImage(), picture) << "a missing file is ignored";
    EXPECT_EQ(v.pixel({100, 200}), Red) << "the old picture stays";
    v.view.SetBkImage("");
    EXPECT_TRUE(v.view.BkImage().empty());
    EXPECT_EQ(v.pixel({100, 200}), White) << "an empty name removes the picture";
}

TEST(TxTreeView, ComposedBackgroundFollowsTheSize) {
    testsupport::TempDir dir;
    View v;
    v.view.SetBkBmpMode(3);
    v.view.SetBkImage(halvesPicture(dir));
    // The new size changes both width and height, so a background kept from the old size cannot
    // pass.
    v.view.resize(300, 120);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return v.view.ComposedBackground().size() == QSize(300, 120); }));
    // At the old width the seam lay at 115 and x 140 would be blue. Red here shows that the
    // picture was stretched again to 300.
    EXPECT_EQ(v.pixel({140, 60}), 0xff0000u);
    EXPECT_EQ(v.pixel({160, 60}), 0x0000ffu) << "restretched: halves meet at 150";
}

TEST(TxTreeView, PicturesThatDoNotLoadLeaveThePlainColour) {
    testsupport::TempDir dir;
    QImage small(20, 10, QImage::Format_RGB32);
    small.fill(Qt::red);
    const std::string good = dir.file("good.png");
    ASSERT_TRUE(small.save(QString::fromStdString(good)));
    // The bytes of a valid file are read back so that half of them can serve as the cut-off
    // picture below.
    const std::string png = testsupport::readFile(good);

    // A bitmap header claiming 40000 x 40000 pixels: decoding would need gigabytes.
    std::string huge = "BM";
    // Bitmap headers store numbers with the low byte first: 70 is written as the bytes 70, 0, 0,
    // 0.
    auto le32 = [&huge](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            huge += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    auto le16 = [&huge](uint16_t v) {
        huge += static_cast<char>(v & 0xff);
        huge += static_cast<char>(v >> 8);
    };
    // The fields follow the bitmap format in order: the file size, a reserved zero and the offset
    // of the pixels, which is 14 bytes of file header plus 40 of info header. Then come the info
    // header's own size, width, height, one plane and 24 bits per pixel. At 3 bytes each, 40000 x
    // 40000 pixels would take 4.8 GB.
    le32(54 + 16);
    le32(0);
    le32(54);
    le32(40);
    le32(40000);
    le32(40000);
    le16(1);
    le16(24);
    // The last six header fields, compression through colour counts, are all zero. They complete
    // the 54 bytes that the pixel offset promises.
    for (int i = 0; i < 6; ++i)
        le32(0);
    // Just 16 bytes of pixel data follow, which agrees with the file size in the header but not
    // with the claimed dimensions.
    huge += std::string(16, '\x7f');

    const std::pair<const char *, std::pair<const char *, std::string>> cases[] = {
        {"a picture too large to decode", {"huge.bmp", huge}},
        {"a picture cut off in its data", {"cut.png", png.substr(0, png.size() / 2)}},
        {"a text file named as a picture", {"notes.bmp", "not a picture at all\n"}},
    };
    for (const auto &[name, file] : cases) {
        View v;
        v.view.SetBkBmpMode(3);
        // A good picture is loaded first, so the checks show that a file that exists but cannot be
        // decoded drops the old picture. A missing file, by contrast, leaves the old one in place.
        v.view.SetBkImage(good);
        ASSERT_TRUE(v.view.HasPicture());
        const std::string path = dir.write(file.first, file.second);
        v.view.SetBkImage(path);
        EXPECT_FALSE(v.view.HasPicture()) << name;
        EXPECT_EQ(v.view.BkImage(), path) << name << ": the name is kept";
        EXPECT_EQ(v.pixel({100, 200}), White) << name;
    }
}

// --- items --------------------------------------------------------------------------------------

QPoint buttonCentre(const TxTreeView &view, const TocNode *node) {
    // Holds for a node that has a button; for a leaf the rectangle is empty and the point means
    // nothing. Taking ButtonHalfSize off both coordinates leads back to the button's top left
    // corner, which the tests use to find its outline.
    const QRect b = view.ButtonRect(node);
    return {b.left() + TxTreeView::ButtonHalfSize, b.top() + TxTreeView::ButtonHalfSize};
}

TEST(TxTreeView, ButtonClickExpandsAndCollapsesAndDrawsPlusOrMinus) {
    View v;
    TocNode *a = add(v.tree, nullptr, "A", nkFolder);
    add(v.tree, a, "a1");
    TocNode *b = add(v.tree, nullptr, "B");
    ASSERT_FALSE(v.view.ButtonRect(a).isEmpty());
    EXPECT_TRUE(v.view.ButtonRect(b).isEmpty()) << "a leaf has no button";
    const QPoint c = buttonCentre(v.view, a);
    const QPoint plusBar(c.x(), c.y() - 2); // on the plus's upright, inside the square
    const QPoint corner(c.x() - TxTreeView::ButtonHalfSize, c.y() - TxTreeView::ButtonHalfSize);
    // While A is collapsed, B is the row right below it at the same level, so a button on B would
    // have its corner exactly one row height lower.
    const QPoint bCorner = corner + QPoint(0, v.view.RowHeight());
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.pixel(plusBar) == Black; })) << "collapsed: plus";
    EXPECT_EQ(v.pixel(corner), Black) << "the button's outline";
    // Three pixels left of the centre lies on the horizontal bar, which plus and minus share. The
    // upright probed by plusBar is what tells them apart.
    EXPECT_EQ(v.pixel(c + QPoint(-3, 0)), Black) << "the bar";
    EXPECT_EQ(v.pixel(bCorner), White) << "no button on the leaf";

    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, {}, c);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.view.IsExpanded(a); }));
    EXPECT_EQ(shownRows(v.view), (std::vector<std::string>{"A", ".a1", "B"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.pixel(plusBar) == White; })) << "expanded: minus";
    EXPECT_EQ(v.pixel(c + QPoint(-3, 0)), Black) << "the minus keeps its bar";
    EXPECT_EQ(v.view.Selected(), nullptr) << "the button does not select";

    // A is the first row and does not move when it expands, so the same point hits its button
    // again.
    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, {}, c);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v.view.IsExpanded(a); }));
    EXPECT_EQ(shownRows(v.view), (std::vector<std::string>{"A", "B"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.pixel(plusBar) == Black; }));

    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, {}, v.view.LabelRect(a).center());
    EXPECT_EQ(v.view.Selected(), a);
    EXPECT_FALSE(v.view.IsExpanded(a)) << "a click on the label only selects";
}

TEST(TxTreeView, DoubleClickTogglesFoldersAndRaisesTheEventForEveryRow) {
    View v;
    TocNode *a = add(v.tree, nullptr, "A", nkFolder);
    TocNode *a1 = add(v.tree, a, "a1");
    QTest::mouseDClick(v.view.viewport(), Qt::LeftButton, {}, v.view.LabelRect(a).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.dblClicks == 1; }));
    EXPECT_EQ(v.dblClicked, a);
    EXPECT_TRUE(v.view.IsExpanded(a));
    // The leaf has a row to hit only because the first double-click expanded its folder, so the
    // order of the two matters.
    QTest::mouseDClick(v.view.viewport(), Qt::LeftButton, {}, v.view.LabelRect(a1).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.dblClicks == 2; }));
    EXPECT_EQ(v.dblClicked, a1);
    EXPECT_EQ(v.view.Selected(), a1);
    // A double-click on a leaf must not toggle the folder above it.
    EXPECT_TRUE(v.view.IsExpanded(a));
}

TEST(TxTreeView, SelectionHighlightsTheLabelWithAndWithoutPicture) {
    testsupport::TempDir dir;
    View v;
    TocNode *a = add(v.tree, nullptr, "A", nkFolder);
    add(v.tree, nullptr, "B");
    v.view.SetSelected(a);
    // The colour group is named, so the expected value does not depend on whether the window is
    // active at this moment.
    const QRgb highlight =
        v.view.palette().color(QPalette::Active, QPalette::Highlight).rgb() & 0xffffff;
    const QRect label = v.view.LabelRect(a);
    // One pixel in from the label's corner keeps clear of the text. The second probe, 20 pixels
    // past the label on the same row, shows that the highlight ends with the label.
    const QPoint inside = label.topLeft() + QPoint(1, 1);
    const QPoint right(label.right() + 20, label.top() + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.pixel(inside) == highlight; }));
    EXPECT_EQ(v.pixel(right), White);

    // A picture of one colour looks the same wherever its tiles begin, so the probes need no tile
    // arithmetic.
    QImage green(10, 10, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    const std::string path = dir.file("green.png");
    ASSERT_TRUE(green.save(QString::fromStdString(path)));
    v.view.SetBkBmpMode(0);
    v.view.SetBkImage(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.pixel(right) == 0x00ff00u; }));
    EXPECT_EQ(v.pixel(inside), highlight);
    // Two pixels right and down of the centre misses both the bar and the upright but is still
    // inside the outline, so the picture's green must show there.
    const QPoint buttonInside = buttonCentre(v.view, a) + QPoint(2, 2);
    EXPECT_EQ(v.pixel(buttonInside), 0x00ff00u) << "over a picture the button is hollow";
}

TEST(TxTreeView, OverAPictureAnExpandedNodeStillShowsAMinus) {
    // The tree line through a folder with children and a sibling must not cross its hollow
    // button, where it would read as the plus's upright.
    testsupport::TempDir dir;
    View v;
    TocNode *a = add(v.tree, nullptr, "A", nkFolder);
    add(v.tree, a, "a1");
    add(v.tree, nullptr, "B");
    QImage green(10, 10, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    const std::string path = dir.file("green.png");
    ASSERT_TRUE(green.save(QString::fromStdString(path)));
    v.view.SetBkBmpMode(0);
    v.view.SetBkImage(path);
    v.view.Expand(a);
    // The bar is probed 3 pixels left of the centre, and the place of a plus's upright 2 pixels
    // above and below it. One pixel past ButtonHalfSize is just outside the outline.
    const QPoint c = buttonCentre(v.view, a);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.pixel(c + QPoint(-3, 0)) == Black; }));
    EXPECT_EQ(v.pixel(QPoint(c.x(), c.y() - 2)), 0x00ff00u) << "no upright above the bar";
    EXPECT_EQ(v.pixel(QPoint(c.x(), c.y() + 2)), 0x00ff00u) << "no upright below the bar";
    EXPECT_EQ(v.pixel(QPoint(c.x(), c.y() + TxTreeView::ButtonHalfSize + 1)), Black)
        << "the tree line goes on below the button";
}

// --- the rows shown -----------------------------------------------------------------------------

TEST(TxTreeView, ExpandAndCollapsePatchTheShownRows) {
    View v;
    // The tree is R with F1 (x1, x2 and G with g1) and F2 (y), then S beside R. Folders nested
    // three deep let one collapse hide another expanded folder.
    TocNode *r = add(v.tree, nullptr, "R", nkFolder);
    TocNode *f1 = add(v.tree, r, "F1", nkFolder);
    add(v.tree, f1, "x1");
    TocNode *x2 = add(v.tree, f1, "x2");
    TocNode *g = add(v.tree, f1, "G", nkFolder);
    TocNode *g1 = add(v.tree, g, "g1");
    TocNode *f2 = add(v.tree, r, "F2", nkFolder);
    add(v.tree, f2, "y");
    add(v.tree, nullptr, "S");
    // Both sides take the expansion state from the view, so this catches wrong rows but not a
    // wrong state. The literal lists and the IsExpanded checks cover the state.
    auto same = [&] { return shownRows(v.view) == expectedRows(v.view, v.tree); };

    EXPECT_EQ(shownRows(v.view), (std::vector<std::string>{"R", "S"}));
    v.view.Expand(r);
    EXPECT_TRUE(same());
    v.view.Expand(f1);
    v.view.Expand(g);
    EXPECT_EQ(shownRows(v.view),
              (std::vector<std::string>{"R", ".F1", "..x1", "..x2", "..G", "...g1", ".F2", "S"}));
    // Four rows must go, x1, x2, G and g1, and not just the three direct children; removing too
    // few would leave g1 under F2's parent with no folder above it.
    v.view.Collapse(f1);
    EXPECT_EQ(shownRows(v.view), (std::vector<std::string>{"R", ".F1", ".F2", "S"}))
        << "a collapse takes the nested expanded folder's rows too";
    v.view.Expand(f1);
    EXPECT_TRUE(same()) << "the nested folder shows expanded again";
    // Rows count from 0: R, F1, x1, x2, G and then g1 at 5.
    EXPECT_EQ(v.view.RowOf(g1), 5);
    v.view.Expand(f2);
    // Leaves a mix under R, with F1 and F2 expanded and G collapsed, so that closing and reopening
    // R has both states to restore.
    v.view.Collapse(g);
    EXPECT_TRUE(same());
    v.view.Collapse(r);
    v.view.Expand(r);
    EXPECT_TRUE(same()) << "every state under the root comes back";

    v.view.SetSelected(x2);
    v.view.Collapse(f1);
    EXPECT_EQ(v.view.Selected(), f1) << "a selection inside a collapse moves to the folder";
    // Both folders above g1 are collapsed by now, G earlier and F1 just before, so the selection
    // has to open two levels.
    v.view.SetSelected(g1);
    EXPECT_TRUE(v.view.IsExpanded(f1)) << "selecting expands the ancestors";
    EXPECT_TRUE(v.view.IsExpanded(g));
    EXPECT_TRUE(same());
}

TEST(TxTreeView, RowsFollowTheTreeWhileItLoadsAndClears) {
    View v;
    TocNode *r = add(v.tree, nullptr, "R", nkFolder);
    TocNode *a = add(v.tree, r, "a", nkFolder);
    v.view.Expand(r);
    add(v.tree, r, "b");
    add(v.tree, a, "a1");
    EXPECT_EQ(shownRows(v.view), (std::vector<std::string>{"R", ".a", ".b"}))
        << "adds under an expanded folder show at its end, under a collapsed one not";
    v.view.Expand(a);
    // The new row belongs in the middle of the shown rows, after a1 and before b, and not at the
    // end of the list. S then goes to the very end as a top-level node.
    add(v.tree, a, "a2");
    add(v.tree, nullptr, "S");
    EXPECT_EQ(shownRows(v.view), (std::vector<std::string>{"R", ".a", "..a1", "..a2", ".b", "S"}));
    // Gives the control a selection to lose: kept past the clear, it would point to a node that is
    // no longer in the tree.
    v.view.SetSelected(a);

    v.tree.clear();
    EXPECT_TRUE(v.view.VisibleRows().empty());
    EXPECT_EQ(v.view.Selected(), nullptr);
    // R and a were expanded before the clear, and none of that state may carry over to the new
    // nodes.
    TocNode *again = add(v.tree, nullptr, "T", nkFolder);
    add(v.tree, again, "t");
    EXPECT_EQ(shownRows(v.view), (std::vector<std::string>{"T"})) << "a new load starts collapsed";
    // With nothing selected, Down picks the first row.
    QTest::keyClick(&v.view, Qt::Key_Down);
    EXPECT_EQ(v.view.Selected(), again);
}

TEST(TxTreeView, TreeGoingFirstLeavesTheControlEmpty) {
    // Declared outside the inner block so that the tree is destroyed while the control still
    // points to it and has one of its nodes selected. The control must let go of both.
    TxTreeView view;
    {
        TocTree tree;
        add(tree, nullptr, "R", nkFolder);
        view.SetTree(&tree);
        view.SetSelected(tree.first());
    }
    EXPECT_EQ(view.Tree(), nullptr);
    EXPECT_TRUE(view.VisibleRows().empty());
    EXPECT_EQ(view.Selected(), nullptr);
}

// --- keys and scrolling -------------------------------------------------------------------------

TEST(TxTreeView, KeysMoveTheSelectionAndExpandOrCollapse) {
    View v;
    TocNode *r = add(v.tree, nullptr, "R", nkFolder);
    TocNode *f = add(v.tree, r, "F", nkFolder);
    TocNode *f1 = add(v.tree, f, "f1");
    TocNode *last = add(v.tree, r, "z");
    v.view.setFocus();
    auto key = [&](Qt::Key k) { QTest::keyClick(&v.view, k); };
    key(Qt::Key_Down);
    EXPECT_EQ(v.view.Selected(), r);
    // On a collapsed folder Right expands it and leaves the selection there; moving to the child
    // takes a second press.
    key(Qt::Key_Right);
    EXPECT_TRUE(v.view.IsExpanded(r));
    key(Qt::Key_Right);
    EXPECT_EQ(v.view.Selected(), f) << "right on an expanded folder goes to its first child";
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    EXPECT_EQ(v.view.Selected(), f1);
    key(Qt::Key_Left);
    EXPECT_EQ(v.view.Selected(), f) << "left on a leaf goes to its parent";
    // The selection is now on F, which is expanded, so Left closes it instead of moving up to R.
    key(Qt::Key_Left);
    EXPECT_FALSE(v.view.IsExpanded(f));
    // F is collapsed again, so the rows are R, F and z, and End lands on z.
    key(Qt::Key_End);
    EXPECT_EQ(v.view.Selected(), last);
    key(Qt::Key_Home);
    EXPECT_EQ(v.view.Selected(), r);
    key(Qt::Key_Up);
    EXPECT_EQ(v.view.Selected(), r) << "up stops at the first row";
    v.view.SetSelected(last);
    // No double-click was made before this, so a count of 1 means that Enter raised the event
    // exactly once.
    key(Qt::Key_Return);
    EXPECT_EQ(v.dblClicks, 1) << "Enter opens as a double-click does";
    EXPECT_EQ(v.dblClicked, last);
}

// Rows scrolled by keys or the wheel repaint the whole client area: moved pixels would drag
// the fixed picture along.
TEST(TxTreeView, ScrollingByKeysAndWheelRepaintsEverything) {
    // A low window with 301 rows leaves plenty to scroll for each of the three steps.
    View v(QSize(230, 200));
    TocNode *r = add(v.tree, nullptr, "R", nkFolder);
    for (int i = 0; i < 300; ++i)
        add(v.tree, r, "item " + std::to_string(i));
    v.view.Expand(r);
    v.view.SetSelected(r);
    v.view.setFocus();
    PaintRecorder rec(v.view.viewport());
    const QRect all = v.view.viewport()->rect();
    // True once the painted regions together cover the client area. If moved pixels were reused,
    // just the uncovered strip would be painted and the difference would not become empty.
    auto repaintedAll = [&] { return (QRegion(all) - rec.painted).isEmpty(); };

    // Lets the pending first paints happen now, so they cannot be taken for the repaint of a
    // scroll.
    QApplication::processEvents();
    // The first page down moves to the page's last row, the second scrolls.
    QTest::keyClick(&v.view, Qt::Key_PageDown);
    EXPECT_EQ(v.view.TopRow(), 0);
    // The first page down repaints for the moved selection; that region is dropped before the step
    // that scrolls.
    rec.painted = QRegion();
    QTest::keyClick(&v.view, Qt::Key_PageDown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.view.TopRow() > 0; }));
    ASSERT_TRUE(QTest::qWaitFor(repaintedAll)) << "page down";

    rec.painted = QRegion();
    const int top = v.view.TopRow();
    QTest::keyClick(&v.view, Qt::Key_Down, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.view.TopRow() == top + 1; }));
    ASSERT_TRUE(QTest::qWaitFor(repaintedAll)) << "one row by Ctrl+Down";

    rec.painted = QRegion();
    // An angle delta of -120 is one notch of an ordinary wheel, turned to scroll down. The event
    // is sent straight to the viewport, where a real one would arrive.
    const QPointF at(50, 50);
    QWheelEvent wheel(at, v.view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(v.view.viewport(), &wheel);
    // The step before left the top row at top + 1, so anything beyond it comes from the wheel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.view.TopRow() > top + 1; }));
    ASSERT_TRUE(QTest::qWaitFor(repaintedAll)) << "the wheel";
}

TEST(TxTreeView, ImageChangeRepaintsItsRow) {
    View v;
    // View sets no images itself; they are needed here because the last check compares how the two
    // image indexes look.
    v.view.SetImages(TxTreeView::CatalogImages(v.view.style()));
    TocNode *r = add(v.tree, nullptr, "R", nkFolder);
    TocNode *item = add(v.tree, r, "t");
    v.view.Expand(r);
    PaintRecorder rec(v.view.viewport());
    const QImage before = v.shot(); // a grab paints too: before the recording starts
    QApplication::processEvents();
    // The recorder was already listening during the grab and the pending events, so what they
    // painted is thrown away here.
    rec.painted = QRegion();
    // The change is made on the tree and not on the control, so the repaint depends on the control
    // being told of it. The wait looks at the recorded region alone, since taking a shot would
    // paint the row itself and hide a missing repaint.
    v.tree.setImageIndex(item, imgOpenItem);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (QRegion(v.view.RowRect(item)) - rec.painted).isEmpty(); }));
    EXPECT_NE(v.shot(), before) << "the open-window image differs from the item's";
}

} // namespace
