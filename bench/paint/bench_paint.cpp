// Painting benchmark on a 1920 x 1080 view of dense Chinese text: a full repaint with smoothing
// off and on, and one small scroll step with a moving and with a fixed background. The peers draw
// the same screenful: the bare loop (fill, then drawText of each visible draw line, the practical
// limit of any painter on QPainter) and QTextDocument laid out beforehand at the same width.
#include "../textview/gentext.h"
#include "benchgoal.h"

#include "platform/codepage.h"
#include "platform/fonts.h"
#include "textview/docview.h"
#include "textview/dvqtmeasure.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace textview;

namespace {

constexpr int kW = 1920, kH = 1080;
// With 40 samples the median is t[20], the upper of the two middle values.
constexpr int kFrames = 40;

// The median milliseconds of one call over kFrames calls, after one warm-up call, and how far
// that median lies above the best call (the spread of the frames).
struct Frames {
    double ms = 0;
    double spread = 0;
    // Lets a result be divided or passed to line() as plain milliseconds. Storing it in a double,
    // as offscreen and smoothFull do, drops the spread.
    operator double() const { return ms; }
};

// f runs 41 times with the warm-up, so a callback that changes state, such as the scroll steps in
// main, moves on by 41 each time it is measured.
Frames medianMs(const std::function<void()> &f) {
    f();
    std::vector<double> t;
    for (int i = 0; i < kFrames; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count());
    }
    std::sort(t.begin(), t.end());
    // The spread is a fraction of the best call: a median of 6 ms over a best of 5 ms gives 6 / 5
    // - 1 = 0.2.
    return {t[t.size() / 2], t[t.size() / 2] / t.front() - 1};
}

// A ratio above x1 means slower than the peer: 8 ms against 4 ms prints 125.0 fps and x2.00. With
// peerMs left at 0 the ratio is omitted.
void line(const char *what, double ms, double peerMs = 0) {
    std::printf("  %-52s %8.2f ms  %7.1f fps", what, ms, 1000.0 / ms);
    if (peerMs > 0) std::printf("   x%.2f", ms / peerMs);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    platform::installFontSubstitutions();
    // Generated paragraphs: every line of the screen full of characters, unlike the collection's
    // catalogue-like files.
    const std::string source = "generated Chinese paragraphs";
    const std::string text = tvbench::generateChinese(600u << 10);

    // The view gets this object's address, so it is declared first and destroyed after the view.
    // Text style 0 is the one AddText names, and the peers' font is taken from it too.
    TDVStyle style;
    style.Color = clWhite;
    style.GetTextStyle(0).FontName = platform::utf8ToAnsi("宋体");
    style.GetTextStyle(0).Size = 12;
    style.GetTextStyle(0).Color = clBlack;
    style.Width = 16;
    style.Height = 16;
    TDocView view;
    view.setFrameShape(QFrame::NoFrame);
    view.SetStyle(&style);
    view.resize(kW + view.verticalScrollBar()->sizeHint().width(), kH);
    view.AddText(text, 0);
    view.show();
    // Frame and scroll bar make the viewport differ from the widget, so the widget grows or
    // shrinks by the viewport's error: a viewport 3 pixels too narrow widens it by 3. Events are
    // processed so the next test sees the new size. After five tries it goes on with whatever size
    // it has, which the line printed below shows.
    for (int i = 0; i < 5 && view.viewport()->size() != QSize(kW, kH); ++i) {
        view.resize(view.size() + QSize(kW, kH) - view.viewport()->size());
        QCoreApplication::processEvents();
    }
    view.Format();
    // The four scroll measurements below move down from here, 4 * 41 = 164 small steps in total.
    view.SetVPos(view.GetVScrollMax() / 3);
    QCoreApplication::processEvents();
    std::printf("paint: %s, %zu bytes; view %dx%d, %zu draw lines, 16 px Song\n", source.c_str(),
                text.size(), view.ClientWidth(), view.ClientHeight(), view.DrawLines().size());

    // The peers' input: the visible draw lines' text at their positions.
    const int y0 = view.VPos() * view.VSmallStep();
    struct Run {
        QPoint at;
        QString text;
    };
    std::vector<Run> runs;
    TDVQtMeasurer fonts;
    fonts.SelectFont(style.GetTextStyle(0));
    const QFont font = fonts.CurrentFont();
    const int ascent = fonts.Metrics().Ascent;
    std::string visible;
    for (size_t i = 0; i < view.DrawLines().size(); ++i) {
        const TDrawLineInfo &dl = view.DrawLines()[i];
        // Lines cut by an edge are kept, as are those just touching it: with y0 = 1600, a Bottom
        // of 1599 or a Top of 2681 is skipped.
        if (dl.Bottom() < y0 || dl.Top > y0 + kH) continue;
        const std::string bytes(view.DrawLineText(static_cast<int>(i)));
        // drawText places text by its baseline, hence the ascent: Top 1632, y0 1600 and ascent 14
        // give y = 46. Converting to QString here keeps that cost out of the bare loop's time.
        runs.push_back({QPoint(dl.Left, dl.Top - y0 + ascent), platform::toQString(bytes)});
        // The line end makes each draw line a paragraph of its own in the QTextDocument.
        visible += bytes + "\r\n";
    }
    QImage peerImage(kW, kH, QImage::Format_RGB32);
    const Frames bare = medianMs([&] {
        // The painter lives inside the callback, so beginning and ending the painting is timed
        // with each frame.
        QPainter p(&peerImage);
        p.fillRect(peerImage.rect(), Qt::white);
        p.setFont(font);
        p.setPen(Qt::black);
        for (const Run &r : runs)
            p.drawText(r.at, r.text);
    });
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setDocumentMargin(5);
    doc.setTextWidth(kW);
    doc.setPlainText(platform::toQString(visible));
    doc.documentLayout()->documentSize(); // lay out before timing
    const Frames document = medianMs([&] {
        QPainter p(&peerImage);
        p.fillRect(peerImage.rect(), Qt::white);
        doc.drawContents(&p, QRectF(0, 0, kW, kH));
    });

    const QRect all = view.viewport()->rect();
    if (argc > 1) view.PaintToImage(all).save(QString::fromLocal8Bit(argv[1])); // to look at
    const double offscreen = medianMs([&] { (void)view.PaintToImage(all); });
    // repaint() paints before it returns, unlike update(), so the clock covers the whole painting.
    const Frames full = medianMs([&] { view.viewport()->repaint(); });
    view.Smooth = true;
    const double smoothFull = medianMs([&] { view.viewport()->repaint(); });
    // Smooth is still on here, and this step is later compared with smoothFull, so the ratio shows
    // the gain from scrolling alone.
    const double smoothScroll = medianMs([&] {
        view.SetVPos(view.VPos() + 1);
        QCoreApplication::processEvents();
    });
    view.Smooth = false;
    const Frames scroll = medianMs([&] {
        // Painting that the scroll leaves queued is done by processEvents, inside the timed call.
        view.SetVPos(view.VPos() + 1);
        QCoreApplication::processEvents();
    });
    QImage tile(64, 64, QImage::Format_RGB32);
    tile.fill(QColor(250, 245, 230));
    // The picture stays set from here on, so the plain background has to be measured before this
    // point.
    view.SetBackBitmap(tile);
    view.SetBackgroundStyle(bsTiled);
    const double fixedScroll = medianMs([&] {
        view.SetVPos(view.VPos() + 1);
        QCoreApplication::processEvents();
    });
    view.SetBackgroundStyle(bsTiledAndScrolled);
    const double tiledScroll = medianMs([&] {
        view.SetVPos(view.VPos() + 1);
        QCoreApplication::processEvents();
    });

    std::printf("peers (one screenful into a 1920x1080 image):\n");
    line("bare: fill and drawText per draw line", bare);
    line("QTextDocument::drawContents, laid out beforehand", document);
    std::printf("ours (ratio against the bare loop):\n");
    line("full paint into an image (PaintToImage)", offscreen, bare);
    line("full repaint of the view, smooth off", full, bare);
    line("full repaint of the view, smooth on", smoothFull, bare);
    std::printf("ours, scrolling down one small step (ratio against a full repaint):\n");
    line("plain background, smooth off", scroll, full);
    line("plain background, smooth on", smoothScroll, smoothFull);
    line("tiled and scrolled picture (moves with the text)", tiledScroll, full);
    line("tiled picture (fixed: the whole view repaints)", fixedScroll, full);
    std::printf("ratios: ours/bare %.2f, ours/QTextDocument %.2f, smooth on/off %.2f, "
                "step/full %.3f\n",
                full / bare, full / document, smoothFull / full, scroll / full);
    // The spreads follow the order of the two values, ours and then the peer's. Smoothing,
    // background pictures and PaintToImage appear only in the printed table.
    benchgoal::figure("paint", "full repaint (peer bare drawText)", full, bare, "ms", full / bare,
                      {full.spread, bare.spread});
    benchgoal::figure("paint", "full repaint (peer QTextDocument)", full, document, "ms",
                      full / document, {full.spread, document.spread});
    // Here the peer is the view's own full repaint: a ratio of 0.1 means a step costs a tenth of
    // it.
    benchgoal::figure("paint", "scroll step (peer full repaint)", scroll, full, "ms",
                      scroll / full, {scroll.spread, full.spread});
    return 0;
}
