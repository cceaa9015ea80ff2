// Formatting benchmark: our formatter, with the punctuation rule (the reader's default) and with
// the plain break, against QTextLayout per paragraph, QTextDocument and the bare loop that only
// sums cached advances and breaks at the width, on the same text at the same width in one run.
// Prints times, the ratios against the goals, the time per draw line at each size and the heap
// each formatted document keeps per byte of text.
#include "benchgoal.h"
#include "benchinput.h"
#include "benchmem.h"

#include "platform/codepage.h"
#include "platform/fonts.h"
#include "platform/picture.h"
#include "reader/readingbuild.h"
#include "textview/docview.h"
#include "textview/dvformat.h"
#include "textview/dvqtmeasure.h"

#include "benchtime.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetrics>
#include <QTextDocument>
#include <QTextLayout>

#include <tuple>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace textview;

namespace {

constexpr int kWidth = 700;

double msOf(const std::function<void()> &f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The best of enough runs to fill about a quarter of a second, five at least: a best of five
// short runs still swings with the machine's clock, and the 1 MB and 10 MB figures are compared.
double bestOf(const std::function<void()> &f) {
    const double once = std::max(msOf(f), 0.01);
    return 1000 * benchtime::bestSeconds(std::clamp(static_cast<int>(250 / once), 5, 500), f);
}

struct Figures {
    // ours with the punctuation rule, the reader's default; plain: the break after the last
    // character that fits
    double ours = 0, oursCold = 0, plain = 0, bare = 0, layout = 0, document = 0;
    double oursBytesPerByte = 0, documentBytesPerByte = 0;
    double builtBytesPerByte = 0, formattedBytesPerByte = 0; // whole heap growth
    double buildMs = 0, clearMs = 0;
    size_t items = 0, drawLines = 0, bareLines = 0;
};

// The practical limit: advances looked up in a filled table, summed, a line ended at the width.
struct BareLoop {
    int ascii[128];
    std::vector<int16_t> pairs;

    explicit BareLoop(const QFont &font) : pairs(128 * 256, 0) {
        const QFontMetrics fm(font);
        for (int c = 0; c < 128; ++c)
            ascii[c] = fm.horizontalAdvance(QChar(c));
        for (int lead = 0x80; lead < 0x100; ++lead)
            for (int trail = 0; trail < 0x100; ++trail)
                pairs[static_cast<size_t>(((lead - 0x80) << 8) | trail)] =
                    static_cast<int16_t>(fm.horizontalAdvance(QChar(platform::unicodeOfPair(
                        static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)))));
    }
    size_t run(const TDVDocument &doc) const {
        size_t lines = 0;
        for (const TLineInfo &it : doc.Items()) {
            const std::string_view t = doc.Text(it);
            const auto *p = reinterpret_cast<const unsigned char *>(t.data());
            const size_t n = t.size();
            int x = 0;
            ++lines;
            for (size_t i = 0; i < n;) {
                int adv;
                if (p[i] < 0x80) {
                    adv = ascii[p[i]];
                    ++i;
                } else {
                    adv = pairs[((p[i] - 0x80) << 8) | (i + 1 < n ? p[i + 1] : 0)];
                    i += 2;
                }
                if (x + adv > kWidth) {
                    ++lines;
                    x = 0;
                }
                x += adv;
            }
        }
        return lines;
    }
};

Figures measure(const std::string &text, const TDVStyle &style) {
    Figures f;
    // Everything the formatted document keeps on the heap: its text, the item records, the
    // layout's lists and the measurer's advance tables.
    const benchmem::HeapGrowth oursHeap;
    TDocView view;
    // Built as a reading window builds it: the decoded text is adopted, not copied, so the
    // copy made here is the one the document keeps.
    f.buildMs = msOf([&] {
        TDocBuildContext context;
        BuildDocument(view.Document(), std::string(text), context);
    });
    f.builtBytesPerByte = double(oursHeap.bytes()) / double(text.size());
    const TDVDocument &doc = view.Document();
    const std::vector<TLineInfo> &items = doc.Items();

    // Ours, as the view formats: one measurer kept by the view; the first run fills its tables.
    {
        TDVQtMeasurer canvas;
        TDVLayout layout;
        bool punctBreak = true;
        auto formatOnce = [&] {
            layout.Clear();
            TDVFormatter fmt(doc, style, canvas, layout);
            fmt.TextWidth = kWidth;
            fmt.PunctBreak = punctBreak;
            fmt.FormatItems(0, 0);
        };
        f.oursCold = msOf(formatOnce);
        f.oursBytesPerByte = double(oursHeap.bytes()) / double(text.size());
        f.ours = bestOf(formatOnce);
        f.drawLines = layout.DrawLines.size();
        f.items = items.size();
        f.formattedBytesPerByte = double(oursHeap.bytes()) / double(text.size());
        punctBreak = false;
        f.plain = bestOf(formatOnce);
    }

    const QFont font = TDVQtMeasurer::MakeFont(style.GetTextStyle(0), 96);
    {
        const BareLoop bare(font);
        f.bare = bestOf([&] { f.bareLines = bare.run(doc); });
    }

    std::vector<QString> paragraphs;
    paragraphs.reserve(items.size());
    for (const TLineInfo &it : items)
        paragraphs.push_back(platform::toQString(doc.Text(it)));
    f.layout = msOf([&] {
        for (const QString &para : paragraphs) {
            QTextLayout layout(para, font);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
                line.setLineWidth(kWidth);
            layout.endLayout();
        }
    });

    const QString whole = platform::toQString(text);
    {
        const benchmem::HeapGrowth documentHeap;
        QTextDocument doc;
        f.document = msOf([&] {
            doc.setDefaultFont(font);
            doc.setTextWidth(kWidth);
            doc.setPlainText(whole);
            (void)doc.size(); // lays the whole document out
        });
        f.documentBytesPerByte = double(documentHeap.bytes()) / double(text.size());
    }
    f.clearMs = msOf([&] { view.Clear(); });
    return f;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    platform::installFontSubstitutions();
    TDVStyle style;
    style.GetTextStyle(0).FontName = platform::utf8ToAnsi("宋体");
    style.GetTextStyle(0).Size = 12; // 16 pixels at 96 pixels per inch

    std::string source;
    const std::string ten = benchinput::classicsText("textview_bench", 10u << 20, source);
    const std::string one = ten.substr(0, ten.rfind('\n', 1u << 20) + 1);
    const QFont font = TDVQtMeasurer::MakeFont(style.GetTextStyle(0), 96);
    std::printf("input: %s\nfont: %s, %d px; width %d px\n", source.c_str(),
                font.exactMatch() ? qPrintable(font.family())
                                  : qPrintable(QFontInfo(font).family()),
                font.pixelSize(), kWidth);

    const Figures a = measure(one, style);
    const Figures b = measure(ten, style);
    auto perMb = [](double ms, size_t bytes) { return ms / (double(bytes) / (1 << 20)); };
    // Nanoseconds per draw line: the work per line the reader shows, whatever the input's mix of
    // long and short paragraphs (the 10 MB text has far more, shorter items than its first MB).
    auto perLine = [](const Figures &f) { return f.ours * 1e6 / double(f.drawLines); };
    using benchgoal::Cmp;
    const char *bench = "textview";
    for (const auto &[name, f, bytes] :
         {std::tuple{"1MB", a, one.size()}, std::tuple{"10MB", b, ten.size()}}) {
        const std::string n = name;
        std::printf("\n%s (%zu bytes, %zu items, %zu draw lines; bare loop %zu lines)\n", name,
                    bytes, f.items, f.drawLines, f.bareLines);
        std::printf("  ours          %9.2f ms  (%.2f ms/MB, %.1f ns/draw line; first run %.2f "
                    "ms)\n",
                    f.ours, perMb(f.ours, bytes), perLine(f), f.oursCold);
        std::printf("  plain break   %9.2f ms  (%.2f ms/MB)\n", f.plain, perMb(f.plain, bytes));
        std::printf("  bare loop     %9.2f ms  (%.2f ms/MB)\n", f.bare, perMb(f.bare, bytes));
        std::printf("  QTextLayout   %9.2f ms  (%.2f ms/MB)\n", f.layout, perMb(f.layout, bytes));
        std::printf("  QTextDocument %9.2f ms  (%.2f ms/MB)\n", f.document,
                    perMb(f.document, bytes));
        std::printf("  heap kept per byte of text: ours %.2f, QTextDocument %.2f\n",
                    f.oursBytesPerByte, f.documentBytesPerByte);
        benchgoal::ratioGoal(bench, "format " + n, f.ours, f.layout, "ms", f.layout / f.ours,
                             Cmp::AtLeast, 20, "QTextLayout");
        benchgoal::ratioGoal(bench, "format " + n, f.ours, f.document, "ms", f.document / f.ours,
                             Cmp::AtLeast, 40, "QTextDocument");
        benchgoal::ratioGoal(bench, "format " + n + " with the punctuation rule", f.ours, f.plain,
                             "ms", f.ours / f.plain, Cmp::AtMost, 1.15, "plain break");
        benchgoal::ratioGoal(bench, "format " + n + " against the bare loop", f.ours, f.bare, "ms",
                             f.ours / f.bare, Cmp::AtMost, 4, "bare loop");
        if (n == "10MB")
            benchgoal::absoluteGoal(bench, "formatting heap 10MB", f.oursBytesPerByte,
                                    f.documentBytesPerByte, "B/B", Cmp::AtMost, 3, "QTextDocument");
        else
            benchgoal::figure(bench, "formatting heap " + n, f.oursBytesPerByte,
                              f.documentBytesPerByte, "B/B",
                              f.oursBytesPerByte / f.documentBytesPerByte);
        std::printf("  document build %.2f ms, clear %.2f ms; heap growth: built %.2f bytes/byte, "
                    "formatted %.2f bytes/byte\n",
                    f.buildMs, f.clearMs, f.builtBytesPerByte, f.formattedBytesPerByte);
    }
    std::printf("\n");
    benchgoal::ratioGoal(bench, "format per draw line 10MB", perLine(b), perLine(a), "ns",
                         perLine(b) / perLine(a), Cmp::AtMost, 1, "1MB");
    return 0;
}
