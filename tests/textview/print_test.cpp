// Printing: page breaking, the margins and resolution conversions, what a page shows, copies and
// collation, the job's life through errors, and the printing view's borrowing of the source.
// Pages go to a recording stand-in for the printer; the layout uses exact made-up metrics.
#include "fakemeasure.h"

#include "platform/picture.h"
#include "support/testsupport.h"
#include "textview/docview.h"
#include "textview/ptbldv.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace textview;

namespace textview {
// For readable failures: gtest finds it beside the type.
std::ostream &operator<<(std::ostream &os, const TDVPageInfo &p) {
    return os << "{StartY " << p.StartY << ", line " << p.StartDrawLine << "}";
}
} // namespace textview

namespace {

// --- the recording stand-in for a printer ---

struct TextRun {
    // The position is kept exactly as the painter hands it to the engine. No painter transform is
    // applied to it, so a translation set on the painter would not show here. The colour is that
    // of the pen in force when the run was drawn.
    QPointF at;
    QString text;
    QColor color;
};
struct ImageDraw {
    // The target is the rectangle covered on the page, while the image is only the cut-out source
    // part in its own pixels. A 4 x 4 image drawn into a 32 x 32 cell therefore has a target of 32
    // x 32 and an image of 4 x 4.
    QRectF target;
    QImage image;
};
struct Fill {
    QRectF rect;
    QColor color;
};
// What one page received, sorted by kind. Order is kept within a kind but not between kinds, so a
// test can say that the first image is the background but not that it was drawn before the text.
struct Sheet {
    std::vector<TextRun> texts;
    std::vector<ImageDraw> images;
    std::vector<Fill> fills;
    std::vector<QLineF> lines;
    // Joins the runs in drawing order without separators, so a page that holds one short line can
    // be named by its letter.
    QString text() const {
        QString s;
        for (const TextRun &t : texts)
            s += t.text;
        return s;
    }
};

// Keeps what is drawn, in page pixels, without rasterising a page.
class RecordingEngine : public QPaintEngine {
public:
    // Claiming every feature keeps QPainter from emulating one it believes is lacking, which could
    // turn a text run or an image into other primitives before it gets here.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // Borrowed from the printer that owns the page. It must be set, and the vector must hold a
    // sheet, before anything is drawn.
    std::vector<Sheet> *sheets = nullptr;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // QPainter reports only what has changed since the last call, so the brush and pen are
    // remembered here for later draw calls. Other changes, such as clipping, fonts or transforms,
    // are dropped.
    void updateState(const QPaintEngineState &s) override {
        if (s.state() & DirtyBrush) m_brush = s.brush();
        if (s.state() & DirtyPen) m_pen = s.pen();
    }
    // Pixmaps end up in the same list as images, so a test need not know which of the two the
    // drawing code used. The source rectangle is cut out at once, which leaves pixel (0, 0) of the
    // record as the first pixel really shown.
    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override {
        sheet().images.push_back({r, pm.toImage().copy(sr.toRect())});
    }
    void drawImage(const QRectF &r, const QImage &img, const QRectF &sr,
                   Qt::ImageConversionFlags) override {
        sheet().images.push_back({r, img.copy(sr.toRect())});
    }
    // Qt draws text with the pen, not the brush, so the pen's colour is the text's colour.
    void drawTextItem(const QPointF &p, const QTextItem &ti) override {
        sheet().texts.push_back({p, ti.text(), m_pen.color()});
    }
    // Records a rectangle with the brush colour alone. Both overloads are needed to catch integer
    // and floating-point rectangles alike.
    void drawRects(const QRectF *rects, int n) override {
        for (int i = 0; i < n; ++i)
            sheet().fills.push_back({rects[i], m_brush.color()});
    }
    void drawRects(const QRect *rects, int n) override {
        for (int i = 0; i < n; ++i)
            sheet().fills.push_back({QRectF(rects[i]), m_brush.color()});
    }
    // One overload is enough for lines, as the base class converts integer lines to QLineF and
    // calls this one.
    void drawLines(const QLineF *lines, int n) override {
        for (int i = 0; i < n; ++i)
            sheet().lines.push_back(lines[i]);
    }
    // Paths and polygons are swallowed: a shape drawn that way leaves no trace in a sheet, and no
    // test here can count on seeing it.
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}

private:
    // Drawing goes to the newest sheet. Calling this while the list is empty is undefined, which
    // is why BeginJob adds a sheet before it starts the painter.
    Sheet &sheet() { return sheets->back(); }
    QBrush m_brush;
    QPen m_pen;
};

// A paint device without pixels: it only answers size and resolution questions and hands out the
// recording engine, so even a page of 4800 x 6000 pixels costs no bitmap.
class RecordingPage : public QPaintDevice {
public:
    int dpi = 96;
    QSize pixels;
    // Mutable because paintEngine is const in Qt's interface yet has to return a pointer through
    // which the engine can be changed.
    mutable RecordingEngine engine;

    QPaintEngine *paintEngine() const override { return &engine; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return pixels.width();
        case PdmHeight:
            return pixels.height();
        case PdmWidthMM:
            // Pixels times 25.4 over dpi, in integers and rounded down: 4800 pixels at 600 dpi are
            // 4800 * 254 / 6000 = 203. This is separate from the page size in millimetres that the
            // printer below reports, which a test can set to anything, even zero.
            return pixels.width() * 254 / (10 * dpi);
        case PdmHeightMM:
            return pixels.height() * 254 / (10 * dpi);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return dpi;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt wants the pixel ratio as a scaled integer here. The bare scale factor means a
            // ratio of exactly 1, matching the case above.
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(m);
        }
    }
};

// A print target that keeps a log of job calls and one Sheet for each page. The switches let a
// test choose whether it makes copies itself and which step fails. One painter stays active from
// BeginJob until EndJob or AbortJob.
class RecordingPrinter : public TDVPrintTarget {
public:
    RecordingPrinter(int dpi, QSize pixels, QSize mm) : m_mm(mm) {
        m_page.dpi = dpi;
        m_page.pixels = pixels;
        // The engine points back into this object, so a printer must stay where it was built.
        m_page.engine.sheets = &sheets;
    }

    std::vector<std::string> log; // "begin TITLE", "page", "end", "abort"
    std::vector<Sheet> sheets;
    bool makesCopies = false;
    int copyCount = 7; // what a user set before: printing must give it back
    bool collate = false;
    // The copy settings as they stood when a job began. They have to be caught at that moment
    // because Print puts the old count back afterwards.
    std::vector<std::pair<int, bool>> copiesAtBegin;
    bool failBegin = false, failNewPage = false;

    int ResolutionX() const override { return m_page.dpi; }
    int ResolutionY() const override { return m_page.dpi; }
    QSize PagePixels() const override { return m_page.pixels; }
    QSize PageMillimetres() const override { return m_mm; }
    bool MakesCopies() const override { return makesCopies; }
    int CopyCount() const override { return copyCount; }
    bool CollateCopies() const override { return collate; }
    void SetCopies(int count, bool c) override {
        copyCount = count;
        collate = c;
    }
    // A refused job returns before anything is logged or opened, so the log stays empty and there
    // is nothing to abort. Otherwise the first sheet is added here, before the painter begins, so
    // that drawing has somewhere to go.
    bool BeginJob(const std::string &title) override {
        if (failBegin) return false;
        log.push_back("begin " + title);
        copiesAtBegin.push_back({copyCount, collate});
        sheets.emplace_back();
        return m_painter.begin(&m_page);
    }
    // The first page comes from BeginJob, so a job has one "page" entry fewer than it has sheets:
    // three pages log begin, page, page, end. A failure is neither logged nor given a sheet, and
    // the painter stays active for AbortJob to end.
    bool NewPage() override {
        if (failNewPage) return false;
        log.push_back("page");
        sheets.emplace_back();
        return true;
    }
    QPainter &PagePainter() override { return m_painter; }
    bool EndJob() override {
        log.push_back("end");
        return m_painter.end();
    }
    // Sheets recorded before the abort are kept. The painter has to be ended here too, or the next
    // BeginJob could not start it again.
    void AbortJob() override {
        log.push_back("abort");
        m_painter.end();
    }

private:
    RecordingPage m_page;
    QSize m_mm;
    // Declared after the page so that it is destroyed first: a painter must not outlive the device
    // it is painting on.
    QPainter m_painter;
};

// --- fixtures ---

std::unique_ptr<platform::Picture> filledPicture(int w, int h, QColor c) {
    // A single flat colour lets a test recognise a picture from one pixel after it has been drawn.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return std::make_unique<platform::Picture>(img);
}

// A source view and a printing component on a recording printer. The style's missing-character
// cell is 16 x 16 screen pixels; the fake fonts make a line of style 0 16 pixels high.
struct Printing {
    // The order of the members matters. They are destroyed from the last to the first, so the
    // printing component goes before the printer, the source and the style whose addresses it or
    // the source was given.
    TDVStyle style;
    // Held by pointer so that a test can destroy the source while the printing component lives on.
    std::unique_ptr<TDocView> source = std::make_unique<TDocView>();
    RecordingPrinter printer;
    TDVPrint print{nullptr};

    // Margins are set to zero unless asked for, so that page coordinates equal text area
    // coordinates in most tests. With margins set to true the component keeps its own default of
    // 20 mm a side.
    Printing(int dpi, QSize pixels, QSize mm = QSize(100, 100), bool margins = false)
        : printer(dpi, pixels, mm) {
        style.Width = 16;
        style.Height = 16;
        source->SetStyle(&style);
        print.SetPrintTarget(&printer);
        // The measurer gets the printer's resolution and the screen's 96 dpi, so text widths and
        // heights do not depend on installed fonts. It must be in place before the first format
        // call.
        print.View().SetPageMeasurer(std::make_unique<tvtest::FakeMeasurer>(dpi, 96));
        if (!margins) print.SetMargins(0, 0, 0, 0);
    }
    // Assigns the source before laying it out, so items and properties have to be set on the
    // source before this call. Returns the number of pages. With options of 0, pictures, bullets
    // and controls are left out of the printout.
    int format(unsigned options = 0) {
        print.AssignSource(source.get());
        return print.FormatPages(options);
    }
    std::vector<TDVPageInfo> pages() { return print.View().Pages; }
};

// --- page breaking ---

TEST(PrintPages, BreakAtRowBoundaries) {
    // Lines of style 0 are 16 pixels apart: draw line k spans Top 1 + 16k to 16 + 16k.
    auto qz = filledPicture(4, 4, Qt::red);
    // In the rows below a picture takes two pixels more than its own height: 100 becomes 102 (17
    // to 118), 20 becomes 22 (17 to 38) and 50 becomes 52 (17 to 68).
    auto tall = filledPicture(10, 100, Qt::blue);
    auto low = filledPicture(10, 20, Qt::blue);
    auto high = filledPicture(10, 50, Qt::blue);
    const struct {
        const char *name;
        int pageHeight;
        std::function<void(TDocView &)> build;
        std::vector<TDVPageInfo> expected;
    } rows[] = {
        {"a line ending on the page's last pixel still fits",
         48,
         [](TDocView &v) {
             for (const char *t : {"A", "B", "C", "D"})
                 v.AddFromNewLine(t, 0);
         },
         {{0, 0}, {49, 3}}},
        // The picture spans 17 to 118; the text after it starts at 119.
        {"a row taller than a page gets a page of its own and the walk goes on",
         48,
         [&](TDocView &v) {
             v.AddFromNewLine("A", 0);
             v.AddPicture(tall.get());
             v.AddFromNewLine("B", 0);
         },
         {{0, 0}, {17, 1}, {119, 2}}},
        // Two pictures on one line: the low one (17 to 38) would fit, the high one (17 to 68)
        // does not; both move.
        {"a line of mixed heights moves to the next page as a whole",
         60,
         [&](TDocView &v) {
             v.AddFromNewLine("A", 0);
             v.AddPicture(low.get());
             v.AddPicture(high.get());
         },
         {{0, 0}, {17, 1}}},
        // A cell (71 to 102) inside the row of a picture (1 to 102) that begins the document:
        // stepping back from the cell reaches the picture, before the page's first line.
        {"a row reaching back above the page's first line does not start that page again",
         20,
         [&](TDocView &v) {
             v.AddPicture(tall.get());
             v.AddQz("[U+20000]", qz.get());
             v.AddFromNewLine("B", 0);
         },
         {{0, 0}, {71, 1}, {102, 2}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Printing p(96, QSize(400, row.pageHeight));
        // Makes the missing-character cell 30 high, which with the two extra pixels is the 32 of
        // the span 71 to 102. It is set before the items are added and applies to all rows, though
        // only the last one has such a cell.
        p.style.Height = 30;
        row.build(*p.source);
        EXPECT_EQ(p.format(dvdoImages), static_cast<int>(row.expected.size()));
        EXPECT_EQ(p.pages(), row.expected);
        // A page that did not move on to a later draw line would repeat its predecessor, and the
        // page walk might never end.
        for (size_t k = 1; k < p.pages().size(); ++k)
            EXPECT_GT(p.pages()[k].StartDrawLine, p.pages()[k - 1].StartDrawLine)
                << "page " << k + 1 << " holds no draw line of its own";
    }
}

TEST(PrintPages, ProgressEventsCountThePages) {
    // A page of 16 pixels holds exactly one line of style 0: the first spans 1 to 16 and the next
    // begins at 17. Three lines thus make three pages, a setup that many tests below reuse.
    Printing p(96, QSize(400, 16));
    for (const char *t : {"A", "B", "C"})
        p.source->AddFromNewLine(t, 0);
    std::vector<std::pair<int, TDVPrintingStep>> formatting, sending;
    p.print.OnFormatting = [&](TPrintableDV *sender, int page, TDVPrintingStep step) {
        EXPECT_EQ(sender, &p.print.View());
        formatting.push_back({page, step});
    };
    p.print.OnSendingToPrinter = [&](TPrintableDV *, int page, TDVPrintingStep step) {
        sending.push_back({page, step});
    };
    ASSERT_EQ(p.format(), 3);
    // While formatting, the number counts pages finished so far, so it runs from 0 to 3 and three
    // pages give four proceeding events. The finishing event repeats the total.
    EXPECT_EQ(formatting, (std::vector<std::pair<int, TDVPrintingStep>>{{0, dvpsStarting},
                                                                        {0, dvpsProceeding},
                                                                        {1, dvpsProceeding},
                                                                        {2, dvpsProceeding},
                                                                        {3, dvpsProceeding},
                                                                        {3, dvpsFinished}}));
    EXPECT_TRUE(p.print.Print("T", 1, false));
    // While printing, the number names the page being sent, so there are only three proceeding
    // events, and both the starting and the finishing event carry 0.
    EXPECT_EQ(sending, (std::vector<std::pair<int, TDVPrintingStep>>{{0, dvpsStarting},
                                                                     {1, dvpsProceeding},
                                                                     {2, dvpsProceeding},
                                                                     {3, dvpsProceeding},
                                                                     {0, dvpsFinished}}));
}

TEST(PrintPages, EmptyDocumentPrintsAnEmptyJob) {
    Printing p(96, QSize(400, 16));
    int events = 0;
    p.print.OnFormatting = [&](TPrintableDV *, int, TDVPrintingStep) { ++events; };
    EXPECT_EQ(p.format(), 0);
    EXPECT_EQ(events, 1) << "only the start is reported when there is nothing to lay out";
    EXPECT_TRUE(p.print.Print("empty", 1, false));
    // Nothing to print is still a success: the job is opened and closed without a page being
    // turned.
    EXPECT_EQ(p.printer.log, (std::vector<std::string>{"begin empty", "end"}));
}

// --- margins and resolution ---

TEST(PrintPages, MillimetreMarginsAt600Dpi) {
    // An 8 x 10 inch printable area: 4800 x 6000 pixels, 203 x 254 whole millimetres.
    Printing p(600, QSize(4800, 6000), QSize(203, 254), true);
    p.style.Color = 0x00FFFF; // yellow
    p.source->AddFromNewLine("A", 0);
    ASSERT_EQ(p.format(), 1);
    TPrintableDV &v = p.print.View();
    // 20 + 20 mm round to 2 inches.
    EXPECT_EQ(v.PageWidth(), 4800 - 1200);
    EXPECT_EQ(v.PageHeight(), 6000 - 1200);
    // 20 mm of 4800 px per 203 mm is 472.9; of 6000 px per 254 mm 472.4.
    EXPECT_EQ(v.MarginsPx().Left, 473);
    EXPECT_EQ(v.MarginsPx().Top, 472);
    EXPECT_EQ(v.MarginsPx().Right, 473);
    EXPECT_EQ(v.MarginsPx().Bottom, 472);

    ASSERT_TRUE(p.print.Print("T", 1, false));
    ASSERT_EQ(p.printer.sheets.size(), 1u);
    const Sheet &s = p.printer.sheets[0];
    ASSERT_FALSE(s.fills.empty());
    EXPECT_EQ(s.fills[0].rect, QRectF(473, 472, 3600, 4800)) << "the text area's background";
    EXPECT_EQ(s.fills[0].color, QColor(255, 255, 0));
    ASSERT_EQ(s.texts.size(), 1u);
    // The view's own left margin, 5 screen pixels, is 31 printer pixels.
    EXPECT_EQ(s.texts[0].at.x(), 473 + 31);

    // The preview is the whole page at 96 dpi: (3600 + 946) and (4800 + 944) printer pixels.
    QImage preview;
    p.print.MakePreview(1, preview);
    // Printer pixels shrink by 96 / 600: 4546 becomes 727.36 and 5744 becomes 919.04, both rounded
    // to the nearest pixel.
    EXPECT_EQ(preview.size(), QSize(727, 919));
    // The offset is 473 * 0.16 = 75.68 across and 472 * 0.16 = 75.52 down, both 76, so pixel 76 is
    // the first of the text area and 75 the last of the margin.
    EXPECT_EQ(preview.pixelColor(76, 76), QColor(255, 255, 0)) << "text area at 473/600 inch";
    EXPECT_EQ(preview.pixelColor(75, 75), QColor(Qt::white)) << "the margin stays white";
    // The far corner is checked the same way: 3600 and 4800 printer pixels are 576 and 768 preview
    // pixels, so the last yellow pixel is (651, 843).
    EXPECT_EQ(preview.pixelColor(76 + 576 - 1, 76 + 768 - 1), QColor(255, 255, 0));
    EXPECT_EQ(preview.pixelColor(76 + 576, 76 + 768), QColor(Qt::white));
}

TEST(PrintPages, LinesEndAtTheViewsRightMarginScaledToThePage) {
    // The view's 5-pixel margins are screen pixels; a full line of 10-pixel bytes on a 400-pixel
    // text area must end where the right one begins on the page.
    const struct {
        const char *name;
        int dpi;
        int textWidth;
    } rows[] = {
        {"at the screen's resolution", 96, 400 - 10},
        {"at twice the screen's resolution", 192, 400 - 20},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Printing p(row.dpi, QSize(400, 800));
        // A hundred bytes without a space are far wider than the page, so the line has to wrap and
        // the first draw line is a full one.
        p.source->AddFromNewLine(std::string(100, 'a'), 0);
        ASSERT_EQ(p.format(), 1);
        const TPrintableDV &v = p.print.View();
        EXPECT_EQ(v.TextWidth(), row.textWidth);
        const int rightMargin = v.ScreenAndDevice().ScaleX(v.RightMargin);
        for (const TDrawLineInfo &dl : v.DrawLines())
            EXPECT_LE(dl.Right(), v.PageWidth() - rightMargin);
        // The upper limit alone would also accept lines that stop too early. At 96 dpi the first
        // line holds 39 bytes of 10 pixels, running from 5 to 395, which is exactly 400 - 5.
        EXPECT_EQ(v.DrawLines().front().Right(), v.PageWidth() - rightMargin);
    }
}

TEST(PrintPages, MarginsOutOfRangeGetQuietDefaults) {
    const struct {
        const char *name;
        int marginMM;
        QSize pageMM;
        int width; // of the text area, of a 600-pixel printable width at 96 dpi
        // The offset on paper needs the page size in millimetres, the text width only the
        // resolution. With a page of 0 x 0 mm the offset is therefore 0, while the width still
        // loses two inches for 20 + 20 mm: 600 - 192 = 408.
        int leftPx;
    } rows[] = {
        {"negative margins count as none", -20, QSize(159, 159), 600, 0},
        {"margins that leave no room for text count as none", 1 << 30, QSize(159, 159), 600, 0},
        {"a page without millimetres has no margins instead of a division by zero", 20, QSize(0, 0),
         600 - 96 * 2, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Printing p(96, QSize(600, 600), row.pageMM);
        // Replaces the zero margins that the fixture has set. For the second row, left and right
        // together would be 2 to the power of 31, one more than an int can hold, so the range has
        // to be checked without simply adding them.
        p.print.SetMargins(row.marginMM, row.marginMM, row.marginMM, row.marginMM);
        p.source->AddFromNewLine("A", 0);
        ASSERT_EQ(p.format(), 1);
        EXPECT_EQ(p.print.View().PageWidth(), row.width);
        EXPECT_EQ(p.print.View().MarginsPx().Left, row.leftPx);
        EXPECT_TRUE(p.print.Print("T", 1, false));
    }
}

// Paper shows hits and links as the screen does: light on the night colour, as ever on white.
TEST(PrintPages, HitsAndLinksInTheColoursOfTheScreen) {
    const struct {
        const char *name;
        // A TColor holds red in its lowest byte, then green, then blue, so the night colour is red
        // 30, green 32, blue 36. QColor takes the same parts in reading order.
        TColor background;
        QColor hit, link;
    } rows[] = {
        {"night", 30 | 32 << 8 | 36 << 16, QColor(0xFF, 0x8A, 0x80), QColor(0x80, 0xD8, 0x80)},
        {"white", clWhite, QColor(128, 0, 0), QColor(0, 128, 0)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Printing p(96, QSize(400, 400));
        p.style.Color = row.background;
        // Style 3 is drawn in the hit colour and style 4 in the link colour. Each item is a run of
        // its own, so the runs come out in the order they were added.
        p.source->AddFromNewLine("A", 3);
        p.source->AddFromNewLine("B", 4);
        ASSERT_EQ(p.format(), 1);
        ASSERT_TRUE(p.print.Print("T", 1, false));
        ASSERT_EQ(p.printer.sheets.size(), 1u);
        const std::vector<TextRun> &texts = p.printer.sheets[0].texts;
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].color, row.hit);
        EXPECT_EQ(texts[1].color, row.link);
    }
}

TEST(PrintPages, ObjectsScaleFromScreenToPage) {
    // At 192 dpi every screen pixel is two page pixels.
    const struct {
        const char *name;
        unsigned options;
        // The 8 x 6 picture doubles to 16 x 12. The missing character ignores its 4 x 4 image and
        // fills the style's cell of 16 x 16, doubled to 32 x 32.
        std::vector<std::pair<QColor, QSizeF>> images; // colour and size on the page
    } rows[] = {
        {"empty display options print missing characters but leave pictures out",
         0,
         {{Qt::red, QSizeF(32, 32)}}},
        {"with images the picture prints at its own size, scaled",
         dvdoImages,
         {{Qt::blue, QSizeF(16, 12)}, {Qt::red, QSizeF(32, 32)}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Printing p(192, QSize(800, 800));
        auto pic = filledPicture(8, 6, Qt::blue);
        auto qz = filledPicture(4, 4, Qt::red);
        p.source->AddFromNewLine("A", 0);
        p.source->AddPicture(pic.get());
        p.source->AddQz("[U+4DAE]", qz.get());
        // Added last, so the rule is the last draw line, which the checks below rely on.
        p.source->AddBreak();
        ASSERT_EQ(p.format(row.options), 1);
        ASSERT_TRUE(p.print.Print("T", 1, false));
        const Sheet &s = p.printer.sheets.at(0);
        std::vector<std::pair<QColor, QSizeF>> got;
        for (const ImageDraw &d : s.images)
            got.push_back({d.image.pixelColor(0, 0), d.target.size()});
        EXPECT_EQ(got, row.images);
        EXPECT_EQ(s.text(), "A");
        ASSERT_EQ(s.lines.size(), 1u) << "the rule";
        // From 5 screen pixels right of the draw line's left to 5 + RightMargin left of the
        // text area's right edge, 5 screen pixels below its top.
        const TDrawLineInfo &rule = p.print.View().DrawLines().back();
        EXPECT_EQ(s.lines[0].x1(), rule.Left + 10);
        // Five pixels plus the view's right margin of 5 are 10 screen pixels, or 20 on this page.
        EXPECT_EQ(s.lines[0].x2(), 800 - 20);
        EXPECT_EQ(s.lines[0].y1(), rule.Top + 10);
    }
}

// --- backgrounds ---

TEST(PrintPages, BackgroundRepeatsFromEveryPagesCorner) {
    // A 4 x 4 tile with one black pixel at its corner; pages are 40 x 16 and the second begins
    // at document y 17, which a tiling that scrolls with the text would show shifted by 1.
    QImage tile(4, 4, QImage::Format_RGB32);
    tile.fill(Qt::white);
    tile.setPixelColor(0, 0, Qt::black);
    QImage corner(2, 2, QImage::Format_RGB32);
    // Stretched over 40 x 16, each pixel of this 2 x 2 picture covers 20 x 8. Black then reaches
    // from (0, 0) to (19, 7), and white starts at x 20 or y 8.
    corner.fill(Qt::white);
    corner.setPixelColor(0, 0, Qt::black);
    const struct {
        const char *name;
        TBackgroundStyle style;
        QImage picture;
        // The tile repeats every 4 pixels, so black falls on multiples of 4. The white point (0,
        // 3) is the one that exposes scrolling: on the second page, starting at 17, document row
        // 20 would put a black pixel there.
        std::vector<QPoint> black, white;
        TBackgroundStyle after;
    } rows[] = {
        {"tiled prints tiled from the text area's corner",
         bsTiled,
         tile,
         {{0, 0}, {4, 0}, {0, 4}, {36, 12}},
         {{1, 0}, {0, 1}, {0, 3}},
         bsTiled},
        {"tiled and scrolled prints as tiled, and stays tiled",
         bsTiledAndScrolled,
         tile,
         {{0, 0}, {4, 0}, {0, 4}, {36, 12}},
         {{1, 0}, {0, 1}, {0, 3}},
         bsTiled},
        {"stretched covers the text area once",
         bsStretched,
         corner,
         {{0, 0}, {19, 7}},
         {{20, 0}, {0, 8}, {39, 15}},
         bsStretched},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Printing p(96, QSize(40, 16));
        p.source->SetBackBitmap(row.picture);
        p.source->SetBackgroundStyle(row.style);
        p.source->AddFromNewLine("A", 0);
        p.source->AddFromNewLine("B", 0);
        ASSERT_EQ(p.format(), 2);
        ASSERT_TRUE(p.print.Print("T", 1, false));
        ASSERT_EQ(p.printer.sheets.size(), 2u);
        for (const Sheet &s : p.printer.sheets) {
            // The background is the first image on a sheet, and these documents contain no other
            // pictures.
            ASSERT_FALSE(s.images.empty());
            const ImageDraw &back = s.images[0];
            // The background arrives as one image of the full text area, already tiled or
            // stretched, so its pixels can be read at page coordinates.
            EXPECT_EQ(back.target, QRectF(0, 0, 40, 16));
            for (QPoint at : row.black)
                EXPECT_EQ(back.image.pixelColor(at), QColor(Qt::black)) << at.x() << "," << at.y();
            for (QPoint at : row.white)
                EXPECT_EQ(back.image.pixelColor(at), QColor(Qt::white)) << at.x() << "," << at.y();
        }
        EXPECT_EQ(p.print.View().BackgroundStyle(), row.after);
        // The printing view changes only its own style. Were the change passed on to the source,
        // the view on screen would stop scrolling its background after a printout.
        EXPECT_EQ(p.source->BackgroundStyle(), row.style) << "the source keeps its own style";
    }
}

// --- copies and collation ---

TEST(PrintPages, CopiesAndCollation) {
    const struct {
        const char *name;
        bool printerMakesCopies;
        bool collate;
        const char *sheets;
        // When the component repeats the pages itself, the printer must be set to a single copy
        // for the job; left at the user's 7, it would print every sheet seven times over. A
        // printer that makes copies gets the wanted count and collation instead.
        std::pair<int, bool> printerCopiesDuringJob;
    } rows[] = {
        {"collated copies repeat the whole run", false, true, "ABCABC", {1, false}},
        {"uncollated copies repeat each page in a row", false, false, "AABBCC", {1, false}},
        {"a printer that makes copies gets each page once", true, true, "ABC", {2, true}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Printing p(96, QSize(400, 16));
        for (const char *t : {"A", "B", "C"})
            p.source->AddFromNewLine(t, 0);
        p.printer.makesCopies = row.printerMakesCopies;
        ASSERT_EQ(p.format(), 3);
        ASSERT_TRUE(p.print.Print("Job", 2, row.collate));
        QString order;
        // An empty sheet adds a dash, so a blank page too many shows up in the comparison instead
        // of vanishing.
        for (const Sheet &s : p.printer.sheets)
            order += s.text() + (s.texts.empty() ? "-" : "");
        EXPECT_EQ(order, row.sheets);
        EXPECT_EQ(p.printer.log.front(), "begin Job");
        EXPECT_EQ(p.printer.log.back(), "end");
        EXPECT_EQ(p.printer.copiesAtBegin.at(0), row.printerCopiesDuringJob);
        EXPECT_EQ(p.printer.copyCount, 7) << "the printer's copy count is given back";
    }
}

TEST(PrintPages, PageRangePrintsOnlyThosePages) {
    Printing p(96, QSize(400, 16));
    for (const char *t : {"A", "B", "C"})
        p.source->AddFromNewLine(t, 0);
    ASSERT_EQ(p.format(), 3);
    // Page numbers start at 1 and both ends are included, so 2 to 3 prints two sheets.
    ASSERT_TRUE(p.print.PrintPages(2, 3, "T", 1, true));
    ASSERT_EQ(p.printer.sheets.size(), 2u);
    EXPECT_EQ(p.printer.sheets[0].text(), "B");
    EXPECT_EQ(p.printer.sheets[1].text(), "C");
}

// --- misuse and failures ---

TEST(PrintPages, MisuseRaisesAndLeavesNothingOpen) {
    EXPECT_STREQ(EStyleNotAssigned().what(),
                 "Style of printable TDocView component is not assigned");
    EXPECT_STREQ(EInvalidPageNo().what(), "Invalid page number is specified for printing");

    // EXPECT_THROW needs its exception type at compile time, so the rows carry a tag and the loop
    // picks the matching check.
    enum Kind { noStyle, badPage };
    const struct {
        const char *name;
        bool styled;
        std::function<void(TDVPrint &)> act;
        Kind raises;
    } rows[] = {
        {"formatting without a style", false, [](TDVPrint &pr) { pr.FormatPages(0); }, noStyle},
        {"printing without a style", false, [](TDVPrint &pr) { pr.Print("T", 1, false); }, noStyle},
        {"drawing without a style", false,
         [](TDVPrint &pr) {
             QImage img(10, 10, QImage::Format_RGB32);
             QPainter painter(&img);
             pr.View().DrawPage(1, painter);
         },
         noStyle},
        {"page 0", true,
         [](TDVPrint &pr) {
             QImage img(10, 10, QImage::Format_RGB32);
             QPainter painter(&img);
             pr.View().DrawPage(0, painter);
         },
         badPage},
        {"a preview past the last page", true,
         [](TDVPrint &pr) {
             QImage img;
             pr.MakePreview(4, img);
         },
         badPage},
        {"a range starting before page 1", true,
         [](TDVPrint &pr) { pr.PrintPages(0, 2, "T", 1, false); }, badPage},
        {"a range ending past the last page", true,
         [](TDVPrint &pr) { pr.PrintPages(2, 4, "T", 1, false); }, badPage},
        {"a reversed range", true, [](TDVPrint &pr) { pr.PrintPages(3, 1, "T", 1, false); },
         badPage},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Printing p(96, QSize(400, 16));
        for (const char *t : {"A", "B", "C"})
            p.source->AddFromNewLine(t, 0);
        // Rows with a style start from a finished layout of three pages, which makes page 4 the
        // first invalid one. The others only assign the source, since formatting would already
        // raise the error they are waiting for.
        if (row.styled) {
            ASSERT_EQ(p.format(), 3);
        } else {
            p.source->SetStyle(nullptr);
            p.print.AssignSource(p.source.get());
        }
        if (row.raises == noStyle)
            EXPECT_THROW(row.act(p.print), EStyleNotAssigned);
        else
            EXPECT_THROW(row.act(p.print), EInvalidPageNo);
        // Style and page range have to be checked before BeginJob. A later check would leave a job
        // open on the printer when the exception passes through.
        EXPECT_TRUE(p.printer.log.empty()) << "a job was begun";
    }
}

TEST(PrintPages, ErrorWhileDrawingAbortsTheJob) {
    Printing p(96, QSize(400, 16));
    for (const char *t : {"A", "B", "C"})
        p.source->AddFromNewLine(t, 0);
    ASSERT_EQ(p.format(), 3);
    bool finished = false;
    p.print.OnSendingToPrinter = [&](TPrintableDV *, int page, TDVPrintingStep step) {
        if (step == dvpsFinished) finished = true;
        // Throwing from the event is how a listener cancels a printout. It hits on the second page
        // of the first copy, with a job open and one page already drawn.
        if (step == dvpsProceeding && page == 2) throw std::runtime_error("cancelled");
    };
    EXPECT_THROW(p.print.Print("T", 2, true), std::runtime_error);
    // The page is turned before its event is sent, hence one "page" entry. The job then ends with
    // an abort and not with "end", and the exception still reaches the caller.
    EXPECT_EQ(p.printer.log, (std::vector<std::string>{"begin T", "page", "abort"}));
    EXPECT_EQ(p.printer.copyCount, 7);
    EXPECT_TRUE(finished) << "listeners learn that printing is over";
}

TEST(PrintPages, PrinterFailuresAreReported) {
    const struct {
        const char *name;
        bool failBegin, failNewPage;
        // A job that never began must not be aborted, so its log is empty; once begun, it has to
        // be closed by an abort. In both cases Print returns false and does not throw.
        std::vector<std::string> log;
    } rows[] = {
        {"a job that cannot begin", true, false, {}},
        {"a page that cannot be turned aborts the job", false, true, {"begin T", "abort"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Printing p(96, QSize(400, 16));
        for (const char *t : {"A", "B"})
            p.source->AddFromNewLine(t, 0);
        ASSERT_EQ(p.format(), 2);
        p.printer.failBegin = row.failBegin;
        p.printer.failNewPage = row.failNewPage;
        EXPECT_FALSE(p.print.Print("T", 1, false));
        EXPECT_EQ(p.printer.log, row.log);
        // The copy count is changed before the job begins, so it has to be put back even when
        // BeginJob refuses.
        EXPECT_EQ(p.printer.copyCount, 7);
    }
}

// --- the printing view and its source ---

TEST(PrintableView, BorrowsTheSourceAndLeavesItAsItWas) {
    Printing p(192, QSize(800, 800));
    TDVImageList list{QSize(4, 4), {QImage(4, 4, QImage::Format_RGB32)}};
    auto *control = new QWidget;
    control->resize(50, 20);
    p.source->resize(300, 200);
    // Item 0 is a hot spot with a jump number of its own, so the link, item 1, gets a later one in
    // the source. That makes the two layouts tell apart: with the hot spot left out, the link is
    // numbered 0.
    p.source->AddHotSpot(0, &list, true);
    p.source->AddFromNewLine("link", 4);
    p.source->AddControl(control, false);
    // Lays out the source first, so that its jump numbers, draw lines and control position exist
    // and can be compared after printing.
    p.source->Format();
    const int linkNumber = p.source->Layout().JumpNumberOf(1);
    ASSERT_NE(linkNumber, 0) << "the hot spot comes first";
    const QPoint controlAt = control->pos();
    const size_t sourceDrawLines = p.source->DrawLines().size();

    // Without bullets the printout numbers the link 0, and at 192 dpi its control would sit
    // twice as far down: neither may reach the source.
    p.format(dvdoComponents);
    // Comparing addresses proves that both views use one item list. Anything a layout works out,
    // such as jump numbers or positions, must therefore be kept in each view and not in the items.
    EXPECT_EQ(&p.print.View().Items(), &p.source->Items()) << "the items are borrowed, not copied";
    EXPECT_EQ(p.print.View().Layout().JumpNumberOf(1), 0);
    EXPECT_EQ(p.source->Layout().JumpNumberOf(1), linkNumber);
    EXPECT_EQ(control->pos(), controlAt);
    EXPECT_EQ(p.source->DrawLines().size(), sourceDrawLines);

    // Clearing the printing view leaves the borrowed items alone.
    p.print.Clear();
    // The hot spot, the text and the control are all still there, while the printing view has
    // dropped its pages.
    EXPECT_EQ(p.source->GetLineCount(), 3);
    EXPECT_EQ(p.print.GetPagesCount(), 0);
}

TEST(PrintableView, SourceDestroyedAfterAssignLeavesNothingDangling) {
    Printing p(96, QSize(400, 16));
    p.source->AddFromNewLine("A", 0);
    ASSERT_EQ(p.format(), 1);
    // The printing view has to let go of the borrowed items when their owner is destroyed, without
    // being told by the caller. Its pages go as well, so page 1 becomes an invalid number and does
    // not lead to freed items.
    p.source.reset();
    EXPECT_EQ(p.print.View().GetLineCount(), 0);
    EXPECT_EQ(p.print.GetPagesCount(), 0);
    QImage img;
    EXPECT_THROW(p.print.MakePreview(1, img), EInvalidPageNo);
}

TEST(PrintableView, LineSpacingOfTheSourceIsPrinted) {
    Printing p(96, QSize(400, 400));
    p.source->LineSpace = 4;
    p.source->AddFromNewLine("A", 0);
    p.source->AddFromNewLine("B", 0);
    ASSERT_EQ(p.format(), 1);
    const auto &lines = p.print.View().DrawLines();
    ASSERT_EQ(lines.size(), 2u);
    // A line of 16 pixels plus the spacing of 4, with no scaling as the page has the screen's
    // resolution.
    EXPECT_EQ(lines[1].Top - lines[0].Top, 16 + 4);
}

TEST(PrintableView, PunctuationRuleOfTheSourceIsPrinted) {
    for (const bool on : {true, false}) {
        // A text width of 60: three characters of 20 pixels, and the full stop after them.
        Printing p(96, QSize(70, 400));
        p.source->PunctBreak = on;
        p.source->AddFromNewLine(testsupport::ansi("中文字。"), 0);
        ASSERT_EQ(p.format(), 1);
        const auto &lines = p.print.View().DrawLines();
        ASSERT_EQ(lines.size(), 2u);
        // Lengths count bytes, two for each of these characters. Three characters fill the width
        // of 60. With the rule on, the third moves down so that the full stop does not begin a
        // line alone, making 4 bytes; with it off, the full stop stands there by itself with 2.
        EXPECT_EQ(lines[1].Length, on ? 4u : 2u) << (on ? "on" : "off");
    }
}

// --- the real printer: a PDF file ---

TEST(QPrinterTarget, PdfAt600DpiLaysOutAsA600DpiPrinter) {
    testsupport::TempDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The resolution must be set before the layout, which takes its pixel sizes from the printer.
    // The expected area is then worked out at the same 600 dpi.
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    printer.setOutputFileName(QString::fromStdString(dir.file("out.pdf")));
    const QRect paint = printer.pageLayout().paintRectPixels(600);

    TDVStyle style;
    TDocView source;
    source.SetStyle(&style);
    source.AddFromNewLine(testsupport::ansi("印刷"), 0);
    TDVPrint print(nullptr);
    // A real QPrinter takes the place of the recording target, and no measurer is set. Real fonts
    // differ between machines, so only figures that do not depend on them are checked.
    print.SetPrinter(&printer);
    print.AssignSource(&source);
    ASSERT_EQ(print.FormatPages(0), 1);
    EXPECT_EQ(print.View().ScreenAndDevice().DevicePpiX, 600);
    // The default margins of 20 + 20 mm round to two inches, 1200 pixels at 600 dpi. They are
    // taken off the printable area, in addition to the printer's own 10 mm.
    EXPECT_EQ(print.View().PageWidth(), paint.width() - 1200);
    EXPECT_EQ(print.View().PageHeight(), paint.height() - 1200);
    ASSERT_TRUE(print.Print("T", 1, false));
    EXPECT_EQ(testsupport::readFile(dir.file("out.pdf")).substr(0, 5), "%PDF-");

    // The folder does not exist, so the file cannot be opened. The layout made above is still
    // valid, which leaves the output file as the only reason for Print to return false.
    printer.setOutputFileName(QString::fromStdString(dir.file("missing/folder/out.pdf")));
    EXPECT_FALSE(print.Print("T", 1, false)) << "a file that cannot be written is no printout";
}

} // namespace
