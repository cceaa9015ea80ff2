// Writes a 1 MB text as HTML and as plain text with our writers, and the same document with
// QTextDocument's HTML writer and with a bare loop that only writes the lines, in one run.
// Prints MB of document text per second for each and the ratios.
#include "benchgoal.h"
#include "benchinput.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "textview/dvexport.h"

#include "benchtime.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace textview;

namespace {

constexpr size_t kBytes = 1 << 20;
constexpr int kRuns = 5;

// The runs of a measurement, at least kRuns of them, until they agree.
benchtime::Sample runs(const std::function<bool()> &f) {
    return benchtime::sample(
        [&] {
            // A run that returns false ends the whole process, so a write that failed early cannot
            // enter the sample as a fast one.
            if (!f()) {
                std::fprintf(stderr, "a run failed\n");
                std::exit(1);
            }
        },
        benchtime::atLeast(kRuns));
}

// A marker carries its kind in StyleNumber, the field that holds the style index for a line of
// text. Readers of the items have to ask IsText() before they use that number as a style.
TLineInfo marker(int kind) {
    TLineInfo it;
    it.StyleNumber = static_cast<int16_t>(kind);
    return it;
}

// Lines as paragraphs, the way a reading window fills its view: most in the reading style, every
// tenth bold, every fiftieth a centred link, a rule and a check point now and then, and runs of
// spaces and markup characters for the escaping to do.
void makeItems(const std::string &text, TDVDocument &items, size_t &textBytes) {
    textBytes = 0;
    size_t at = 0;
    std::string line;
    // n counts source lines, not items: the markers added below do not move it.
    for (int n = 0; at < text.size(); ++n) {
        size_t end = text.find("\r\n", at);
        // A last line without a line end runs to the end of the text; at then lands past
        // text.size() and the loop ends.
        if (end == std::string::npos) end = text.size();
        TLineInfo it;
        line = text.substr(at, end - at);
        if (n % 7 == 0) line += "  (a < b & c)";
        it.StyleNumber = n % 50 == 0 ? 4 : n % 10 == 0 ? 1 : 6;
        it.Centered = n % 50 == 0;
        // Counted after the suffix and without line ends. This sum is the base of all the MB/s
        // figures.
        textBytes += line.size();
        items.AddItem(it, line);
        if (n % 100 == 99) items.AddItem(marker(kindBreak), {});
        if (n % 200 == 199) items.AddItem(marker(kindCheckPoint), {});
        at = end + 2;
    }
}

// Gives the same lines to Qt, with fonts looked up in the same style. The caller owns the
// document; it is built once, outside the timed runs, so that only the HTML writing is measured.
QTextDocument *makeDocument(const TDVDocument &items, const TDVStyle &style) {
    auto *doc = new QTextDocument;
    QTextCursor c(doc);
    for (int i = 0; i < items.Count(); ++i) {
        const TLineInfo &it = items.Item(i);
        if (!it.IsText()) continue;
        const TFontInfo &f = style.StyleOrBase(it.StyleNumber);
        QTextCharFormat fmt;
        fmt.setFontFamilies({QString::fromStdString(f.FontName)});
        fmt.setFontPointSize(f.Size);
        fmt.setFontWeight(f.Style & fsBold ? QFont::Bold : QFont::Normal);
        fmt.setFontUnderline(f.Style & fsUnderline);
        fmt.setForeground(colorToQColor(f.Color));
        // A new QTextDocument already has one empty block, which takes item 0; each later line
        // needs a block of its own.
        if (i) c.insertBlock();
        QTextBlockFormat bf;
        bf.setAlignment(it.Centered ? Qt::AlignHCenter : Qt::AlignLeft);
        // insertBlock() carries on the format of the block before it, so the alignment is set for
        // each line, or a centred link would centre the lines after it.
        c.setBlockFormat(bf);
        c.insertText(platform::toQString(items.Text(it)), fmt);
    }
    return doc;
}

// A short write counts as a failure. The file is closed when f goes out of scope, inside the timed
// run.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    std::string source;
    const std::string text = benchinput::classicsText("bench_export", kBytes, source);
    size_t textBytes = 0;
    TDVDocument items;
    makeItems(text, items, textBytes);

    TDVStyle style;
    style.TextStyles.AddFont("SimSun", 12, clBlack, 0);
    // The source holds the addresses of items and style, so both have to outlive the use of the
    // writer.
    TDVExportSource src;
    src.Document = &items;
    src.Style = &style;
    TDVExporter writer(src);

    QTemporaryDir dir;
    const std::string folder = platform::ansiFromNative(dir.path().toStdString()) + "/";
    const std::string htmlName = folder + "doc.html", textName = folder + "doc.txt";
    const QString peerHtml = dir.filePath("peer.html"), peerText = dir.filePath("peer.txt");

    const benchtime::Sample oursHtmlRuns =
        runs([&] { return writer.SaveHTML(htmlName, "bench", "img", 0); });
    const benchtime::Sample oursTextRuns = runs([&] { return writer.SaveText(textName, 72); });

    std::unique_ptr<QTextDocument> doc(makeDocument(items, style));
    // The conversion to UTF-8 and the write to disk are timed too, since SaveHTML also ends with a
    // file.
    const benchtime::Sample qtHtmlRuns =
        runs([&] { return writeFile(peerHtml, doc->toHtml().toUtf8()); });
    const benchtime::Sample bareRuns = runs([&] {
        std::string out;
        // Two more bytes per item leave room for its line end, so the appends below need not grow
        // the string.
        out.reserve(textBytes + static_cast<size_t>(items.Count()) * 2);
        for (const TLineInfo &it : items.Items()) {
            out += "\r\n";
            out += items.Text(it);
        }
        // fromRawData does not copy: out has to live until writeFile returns, which it does here.
        return writeFile(peerText,
                         QByteArray::fromRawData(out.data(), static_cast<qsizetype>(out.size())));
    });

    const double oursHtml = oursHtmlRuns.best() * 1e3, oursText = oursTextRuns.best() * 1e3,
                 qtHtml = qtHtmlRuns.best() * 1e3, bare = bareRuns.best() * 1e3;
    const double mb = static_cast<double>(textBytes) / (1 << 20);
    // For example, 1 MB in 4 ms is 1 / 0.004 = 250 MB/s.
    const auto rate = [&](double ms) { return mb / (ms / 1000.0); };
    std::printf("input: %s, %.2f MB of text in %zu items; best of at least %d runs\n",
                source.c_str(), mb, static_cast<size_t>(items.Count()), kRuns);
    std::printf("  SaveHTML               %8.2f ms  %8.1f MB/s\n", oursHtml, rate(oursHtml));
    std::printf("  QTextDocument::toHtml  %8.2f ms  %8.1f MB/s\n", qtHtml, rate(qtHtml));
    std::printf("  SaveText               %8.2f ms  %8.1f MB/s\n", oursText, rate(oursText));
    std::printf("  bare write of lines    %8.2f ms  %8.1f MB/s\n", bare, rate(bare));
    // The two ratios point opposite ways: here a figure above 1 means that our writer is the
    // faster, below it that ours is the slower. With 40 ms for toHtml and 10 ms for SaveHTML this
    // prints 4.
    std::printf("  toHtml / SaveHTML      %8.2f\n", qtHtml / oursHtml);
    std::printf("  SaveText / bare write  %8.2f\n", oursText / bare);
    std::printf("  runs: SaveHTML %s\n        toHtml %s\n        SaveText %s\n        bare "
                "write %s\n",
                oursHtmlRuns.describe().c_str(), qtHtmlRuns.describe().c_str(),
                oursTextRuns.describe().c_str(), bareRuns.describe().c_str());
    benchgoal::figure("export", "SaveHTML 1MB (peer toHtml)", oursHtml, qtHtml, "ms",
                      qtHtml / oursHtml, {oursHtmlRuns.spread(), qtHtmlRuns.spread()});
    benchgoal::figure("export", "SaveText 1MB (peer bare write)", oursText, bare, "ms",
                      oursText / bare, {oursTextRuns.spread(), bareRuns.spread()});
    // The speeds do not touch the exit status; a run that fails has already ended the process with
    // 1.
    return 0;
}
