// Formatting benchmark: from the text in memory to a laid-out document, ours against
// QTextDocument and QTextLayout per paragraph, on the same text at the same width, in one run.
//
// Cold against cold: each side once in a fresh process of its own (the font loaded, no glyph
// measured yet), the document's build included on both sides: ours builds its document
// (BuildDocument) and formats it with a new measurer; QTextDocument is made, given the text
// (setPlainText) and laid out whole; QTextLayout lays out every paragraph in a new layout
// object. The text reaches each side as it takes it: ours the CP936 bytes, the peers the same
// text already in QStrings (the whole, or one per paragraph of our document), converted
// beforehand and not counted. The runs of the three take turns.
//
// Warm against warm, in this process: the same work repeated once each side has measured its
// glyphs (ours keeps its measurer, as a reading window does across reloads; Qt keeps its glyph
// caches). And ours against itself: the punctuation rule against the plain break, and the
// formatting alone against the bare loop that only sums cached advances and breaks at the
// width. Prints the time per draw line at each size and the heap each formatted document keeps
// per byte of text.
//
//   textview_bench                       the benchmark
//   textview_bench --child WHO FILE      one cold run (WHO: ours, QTextLayout, QTextDocument)
#include "benchgoal.h"
#include "benchinput.h"
#include "benchmem.h"
#include "benchproc.h"

#include "platform/codepage.h"
#include "platform/fonts.h"
#include "platform/fs.h"
#include "platform/picture.h"
#include "reader/readingbuild.h"
#include "textview/docview.h"
#include "textview/dvformat.h"
#include "textview/dvqtmeasure.h"

#include "benchtime.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextLayout>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

using namespace textview;
using benchtime::Sample;

namespace {

constexpr int kWidth = 700;

const char *const kPeers[] = {"ours", "QTextLayout", "QTextDocument"};

void makeStyle(TDVStyle &style) {
    style.GetTextStyle(0).FontName = platform::utf8ToAnsi("宋体");
    style.GetTextStyle(0).Size = 12; // 16 pixels at 96 pixels per inch
}

// The bare loop's practical limit: advances looked up in a filled table, summed, a line ended
// at the width.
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

// The peers' input: the whole text, and the paragraphs of our document.
QString wholeText(const std::string &text) {
    return platform::toQString(text);
}

std::vector<QString> paragraphsOf(const std::string &text) {
    TDocView view;
    TDocBuildContext context;
    BuildDocument(view.Document(), text, context);
    std::vector<QString> paragraphs;
    paragraphs.reserve(view.Document().Items().size());
    for (const TLineInfo &it : view.Document().Items())
        paragraphs.push_back(platform::toQString(view.Document().Text(it)));
    return paragraphs;
}

// Ours from the text to the formatted document; returns the draw lines.
size_t buildAndFormat(TDocView &view, std::string text, const TDVStyle &style,
                      TDVQtMeasurer &canvas, TDVLayout &layout) {
    TDocBuildContext context;
    BuildDocument(view.Document(), std::move(text), context);
    layout.Clear();
    TDVFormatter fmt(view.Document(), style, canvas, layout);
    fmt.TextWidth = kWidth;
    fmt.PunctBreak = true;
    fmt.FormatItems(0, 0);
    return layout.DrawLines.size();
}

void layOutParagraphs(const std::vector<QString> &paragraphs, const QFont &font) {
    for (const QString &para : paragraphs) {
        QTextLayout layout(para, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(kWidth);
        layout.endLayout();
    }
}

std::unique_ptr<QTextDocument> layOutDocument(const QString &whole, const QFont &font) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(font);
    doc->setTextWidth(kWidth);
    doc->setPlainText(whole);
    (void)doc->size(); // lays the whole document out
    return doc;
}

// One cold run in this fresh process: prints the seconds, then leaves without tearing down.
int child(const std::string &who, const std::string &file) {
    platform::installFontSubstitutions();
    TDVStyle style;
    makeStyle(style);
    auto read = platform::readWholeFile(file);
    if (!read.ok) {
        std::fprintf(stderr, "textview_bench: %s\n", read.error.c_str());
        return 1;
    }
    std::string text = std::move(read.value);
    const QFont font = TDVQtMeasurer::MakeFont(style.GetTextStyle(0), 96);
    (void)QFontMetrics(font).height(); // the face found and loaded; no glyph of the text measured
    double seconds = 0;
    if (who == "ours") {
        TDocView view;
        TDVLayout layout;
        seconds = benchtime::secondsOf([&] {
            TDVQtMeasurer canvas;
            buildAndFormat(view, std::move(text), style, canvas, layout);
        });
    } else if (who == "QTextLayout") {
        const std::vector<QString> paragraphs = paragraphsOf(text);
        seconds = benchtime::secondsOf([&] { layOutParagraphs(paragraphs, font); });
    } else if (who == "QTextDocument") {
        const QString whole = wholeText(text);
        std::unique_ptr<QTextDocument> doc;
        seconds = benchtime::secondsOf([&] { doc = layOutDocument(whole, font); });
    } else {
        return 2;
    }
    std::printf("%.9f\n", seconds);
    std::fflush(stdout);
    ::_exit(0);
}

struct Figures {
    // Warm, formatting alone: ours with the punctuation rule, the reader's default; plain: the
    // break after the last character that fits; the bare loop.
    Sample ours, plain, bare;
    // Warm, build included.
    Sample oursBuilt, layout, document;
    // Cold, build included, fresh processes.
    Sample oursCold, layoutCold, documentCold;
    double oursBytesPerByte = 0, documentBytesPerByte = 0;
    double builtBytesPerByte = 0, formattedBytesPerByte = 0; // whole heap growth
    size_t items = 0, drawLines = 0, bareLines = 0;
};

double ms(const Sample &s) {
    return s.best() * 1e3;
}

void measureWarm(const std::string &text, const TDVStyle &style, Figures &f) {
    // Everything the formatted document keeps on the heap: its text, the item records, the
    // layout's lists and the measurer's advance tables.
    const benchmem::HeapGrowth oursHeap;
    TDocView view;
    {
        // Built as a reading window builds it: the decoded text is adopted, not copied, so the
        // copy made here is the one the document keeps.
        TDocBuildContext context;
        BuildDocument(view.Document(), std::string(text), context);
    }
    f.builtBytesPerByte = double(oursHeap.bytes()) / double(text.size());
    const TDVDocument &doc = view.Document();
    f.items = doc.Items().size();

    // Ours, as the view formats: one measurer kept by the view; the first run fills its tables.
    TDVQtMeasurer canvas;
    {
        TDVLayout layout;
        bool punctBreak = true;
        auto formatOnce = [&] {
            layout.Clear();
            TDVFormatter fmt(doc, style, canvas, layout);
            fmt.TextWidth = kWidth;
            fmt.PunctBreak = punctBreak;
            fmt.FormatItems(0, 0);
        };
        formatOnce();
        f.oursBytesPerByte = double(oursHeap.bytes()) / double(text.size());
        f.drawLines = layout.DrawLines.size();
        const QFont font = TDVQtMeasurer::MakeFont(style.GetTextStyle(0), 96);
        const BareLoop bareLoop(font);
        const std::vector<Sample> s = benchtime::sampleTogether(
            {[&] {
                 punctBreak = true;
                 return benchtime::secondsOf(formatOnce);
             },
             [&] {
                 punctBreak = false;
                 return benchtime::secondsOf(formatOnce);
             },
             [&] { return benchtime::secondsOf([&] { f.bareLines = bareLoop.run(doc); }); }},
            benchtime::atLeast(5));
        f.ours = s[0];
        f.plain = s[1];
        f.bare = s[2];
        f.formattedBytesPerByte = double(oursHeap.bytes()) / double(text.size());
    }

    // Warm, build included, on all three sides.
    const QFont font = TDVQtMeasurer::MakeFont(style.GetTextStyle(0), 96);
    const std::vector<QString> paragraphs = paragraphsOf(text);
    const QString whole = wholeText(text);
    {
        const benchmem::HeapGrowth documentHeap;
        auto doc = layOutDocument(whole, font);
        f.documentBytesPerByte = double(documentHeap.bytes()) / double(text.size());
    }
    layOutParagraphs(paragraphs, font);
    TDocView built;
    TDVLayout builtLayout;
    const std::vector<Sample> s = benchtime::sampleTogether(
        {[&] {
             built.Clear();
             std::string copy = text;
             return benchtime::secondsOf(
                 [&] { buildAndFormat(built, std::move(copy), style, canvas, builtLayout); });
         },
         [&] { return benchtime::secondsOf([&] { layOutParagraphs(paragraphs, font); }); },
         [&] {
             std::unique_ptr<QTextDocument> doc;
             const double t = benchtime::secondsOf([&] { doc = layOutDocument(whole, font); });
             doc.reset();
             return t;
         }},
        benchtime::atLeast(5, 20));
    f.oursBuilt = s[0];
    f.layout = s[1];
    f.document = s[2];
}

void measureCold(const std::string &self, const std::string &file, Figures &f) {
    std::vector<std::function<double()>> runs;
    for (const char *who : kPeers)
        runs.push_back([&self, &file, who] {
            const benchproc::Result r = benchproc::run({self, "--child", who, file});
            if (!r.ok) {
                std::fprintf(stderr, "textview_bench: the cold %s run failed: %s\n%s", who,
                             r.why.c_str(), r.err.c_str());
                std::exit(1);
            }
            return std::atof(r.out.c_str());
        });
    benchtime::Plan plan;
    plan.minRuns = 5;
    plan.maxRuns = 11;
    plan.budgetSeconds = 60;
    const std::vector<Sample> s = benchtime::sampleTogether(runs, plan);
    f.oursCold = s[0];
    f.layoutCold = s[1];
    f.documentCold = s[2];
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--child") return child(argv[2], argv[3]);
    platform::installFontSubstitutions();
    TDVStyle style;
    makeStyle(style);

    std::string source;
    const std::string ten = benchinput::classicsText("textview_bench", 10u << 20, source);
    const std::string one = ten.substr(0, ten.rfind('\n', 1u << 20) + 1);
    const QFont font = TDVQtMeasurer::MakeFont(style.GetTextStyle(0), 96);
    std::printf("input: %s\nfont: %s, %d px; width %d px\n", source.c_str(),
                font.exactMatch() ? qPrintable(font.family())
                                  : qPrintable(QFontInfo(font).family()),
                font.pixelSize(), kWidth);

    QTemporaryDir tmp;
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    Figures a, b;
    for (auto &[name, text, f] : {std::tuple<const char *, const std::string &, Figures &>{"1MB", one, a},
                                  std::tuple<const char *, const std::string &, Figures &>{"10MB", ten, b}}) {
        const std::string file = tmp.path().toStdString() + "/" + name + ".txt";
        std::ofstream(file, std::ios::binary).write(text.data(),
                                                    static_cast<std::streamsize>(text.size()));
        measureCold(self, file, f);
        measureWarm(text, style, f);
    }

    auto perMb = [](double msValue, size_t bytes) { return msValue / (double(bytes) / (1 << 20)); };
    // Nanoseconds per draw line: the work per line the reader shows, whatever the input's mix of
    // long and short paragraphs (the 10 MB text has far more, shorter items than its first MB).
    auto perLine = [](const Figures &f) { return ms(f.ours) * 1e6 / double(f.drawLines); };
    using benchgoal::Cmp;
    const char *bench = "textview";
    for (const auto &[name, f, bytes] :
         {std::tuple{"1MB", a, one.size()}, std::tuple{"10MB", b, ten.size()}}) {
        const std::string n = name;
        std::printf("\n%s (%zu bytes, %zu items, %zu draw lines; bare loop %zu lines)\n", name,
                    bytes, f.items, f.drawLines, f.bareLines);
        std::printf(" cold, build included, a fresh process each run:\n");
        std::printf("  ours          %s  (%.2f ms/MB)\n", f.oursCold.describe().c_str(),
                    perMb(ms(f.oursCold), bytes));
        std::printf("  QTextLayout   %s  (%.2f ms/MB)\n", f.layoutCold.describe().c_str(),
                    perMb(ms(f.layoutCold), bytes));
        std::printf("  QTextDocument %s  (%.2f ms/MB)\n", f.documentCold.describe().c_str(),
                    perMb(ms(f.documentCold), bytes));
        std::printf(" warm, build included:\n");
        std::printf("  ours          %s\n", f.oursBuilt.describe().c_str());
        std::printf("  QTextLayout   %s\n", f.layout.describe().c_str());
        std::printf("  QTextDocument %s\n", f.document.describe().c_str());
        std::printf(" warm, formatting alone:\n");
        std::printf("  ours          %s  (%.2f ms/MB, %.1f ns/draw line)\n",
                    f.ours.describe().c_str(), perMb(ms(f.ours), bytes), perLine(f));
        std::printf("  plain break   %s\n", f.plain.describe().c_str());
        std::printf("  bare loop     %s\n", f.bare.describe().c_str());
        std::printf("  heap kept per byte of text: ours %.2f, QTextDocument %.2f\n",
                    f.oursBytesPerByte, f.documentBytesPerByte);
        std::printf("  heap growth: built %.2f bytes/byte, formatted %.2f bytes/byte\n",
                    f.builtBytesPerByte, f.formattedBytesPerByte);
        const auto spread = [](const Sample &x, const Sample &y) {
            return benchgoal::Spread{x.spread(), y.spread()};
        };
        benchgoal::ratioGoal(bench, "format " + n + " cold, build included", ms(f.oursCold),
                             ms(f.layoutCold), "ms", ms(f.layoutCold) / ms(f.oursCold),
                             Cmp::AtLeast, 20, "QTextLayout", spread(f.oursCold, f.layoutCold));
        benchgoal::ratioGoal(bench, "format " + n + " cold, build included", ms(f.oursCold),
                             ms(f.documentCold), "ms", ms(f.documentCold) / ms(f.oursCold),
                             Cmp::AtLeast, 40, "QTextDocument",
                             spread(f.oursCold, f.documentCold));
        benchgoal::figure(bench, "format " + n + " warm, build included (x QTextLayout)",
                          ms(f.oursBuilt), ms(f.layout), "ms", ms(f.layout) / ms(f.oursBuilt),
                          spread(f.oursBuilt, f.layout));
        benchgoal::figure(bench, "format " + n + " warm, build included (x QTextDocument)",
                          ms(f.oursBuilt), ms(f.document), "ms", ms(f.document) / ms(f.oursBuilt),
                          spread(f.oursBuilt, f.document));
        benchgoal::ratioGoal(bench, "format " + n + " with the punctuation rule", ms(f.ours),
                             ms(f.plain), "ms", ms(f.ours) / ms(f.plain), Cmp::AtMost, 1.15,
                             "plain break", spread(f.ours, f.plain));
        benchgoal::ratioGoal(bench, "format " + n + " against the bare loop", ms(f.ours),
                             ms(f.bare), "ms", ms(f.ours) / ms(f.bare), Cmp::AtMost, 4,
                             "bare loop", spread(f.ours, f.bare));
        if (n == "10MB")
            benchgoal::absoluteGoal(bench, "formatting heap 10MB", f.oursBytesPerByte,
                                    f.documentBytesPerByte, "B/B", Cmp::AtMost, 3, "QTextDocument");
        else
            benchgoal::figure(bench, "formatting heap " + n, f.oursBytesPerByte,
                              f.documentBytesPerByte, "B/B",
                              f.oursBytesPerByte / f.documentBytesPerByte);
    }
    std::printf("\n");
    benchgoal::ratioGoal(bench, "format per draw line 10MB", perLine(b), perLine(a), "ns",
                         perLine(b) / perLine(a), Cmp::AtMost, 1, "1MB",
                         {b.ours.spread(), a.ours.spread()});
    return 0;
}
