// bench_rv [MB...]: time from the file to a formatted document, and the peak memory per MB of
// text, for a reading window (LoadFile: decodeFile, build, format) and for QPlainTextEdit (the
// same decoding, CP936 to Unicode, setPlainText, every block laid out), in the same face and
// size. Each measurement runs in a child process of its own, so one's memory never counts for
// another; the processes of the two sides take turns.
//
// The first load is cold against cold (a fresh process, no glyph measured yet on either side);
// the reload, the same file loaded again into the same window or edit, is warm against warm.
// The memory is the peak of the resident set above the process as it stood just before the text
// came (the peak reset to it then, so that the start-up's own peak never counts). Part of it
// hardly grows with the text: above all the pages of the font file read in while the
// characters the text uses are measured (the same few thousand characters at any size), which
// is printed apart. From two sizes, that fixed cost and the cost per MB above it are told apart,
// and the goal at the small size is held on the part above.
//
// The text is the classics collection's CP936 files joined up to the size (benchinput.h); without
// the collection the benchmark stops with a message.
#include "platform/codepage.h"
#include "platform/fonts.h"
#include "reader/frmrvunt.h"
#include "reader/uqz.h"
#include "text/decode.h"
#include "textview/docview.h"
#include "textview/dvqtmeasure.h"

#include "benchgoal.h"
#include "benchinput.h"
#include "benchtime.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextBlock>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Kilobytes of the named line of /proc/self/status (VmHWM: the peak, VmRSS: now, RssFile: the
// part of it that is pages of mapped files, such as the font's).
long statusKb(const char *key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(f, line))
        if (line.compare(0, k.size(), k) == 0) return std::atol(line.c_str() + k.size());
    return 0;
}

// The reading font of a fresh settings file, through the reader's styles: both sides draw in it.
void makeReadingStyle(textview::TDVStyle &style) {
    MakeReadingStyles(style);
    TReadingFont font;
    font.Name = platform::utf8ToAnsi("宋体");
    ApplyReadingFont(style, font);
}

// The peak from now on: the start-up of the process (fonts found, widgets made) may have stood
// higher than the process stands now, and that is no cost of the text.
void resetPeak() {
    if (std::FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The base of a measurement, taken once the empty window or edit stands, just before the text
// comes: the resident set and its file-backed part, the peak reset to it.
struct Base {
    long rss = 0, file = 0;
    static Base now() {
        resetPeak();
        return {statusKb("VmRSS"), statusKb("RssFile")};
    }
};

// One measurement in this process: prints "seconds peakKb baseKb reloadSeconds fileKb pixels
// family": fileKb the pages of mapped files (the font's glyph data) the load brought in, the
// last two of the font the text was laid out in.
int child(const std::string &who, const std::string &file) {
    Base base;
    long peak = 0, fileKb = 0;
    QElapsedTimer t;
    double seconds = 0, reload = 0;
    textview::TDVStyle style;
    makeReadingStyle(style);
    // The face and size the view's own measurer draws the body style in.
    textview::TDVQtMeasurer measurer;
    measurer.SelectFont(style.GetTextStyle(style.Tag));
    const QFont font = measurer.CurrentFont();
    QFontInfo used(font);
    if (who == "ours") {
        FQzClass qz;
        qz.Dir = benchinput::classicsDir() + "qz/";
        qz.Load();
        TFrmRv w;
        w.setAttribute(Qt::WA_DontShowOnScreen);
        w.resize(800, 600);
        w.show();
        QCoreApplication::processEvents();
        w.SetDVStyle(&style);
        w.DocView1->LineSpace = 2;
        w.FQz = &qz;
        w.FFileName = file;
        w.OnMessage = [](const std::string &) {};
        base = Base::now();
        t.start();
        w.LoadFile();
        seconds = t.nsecsElapsed() / 1e9;
        peak = statusKb("VmHWM");
        fileKb = statusKb("RssFile") - base.file;
        if (w.DocView1->DrawLines().empty()) return 1;
        // A reload (a new find text) finds the view's glyph advances already measured.
        t.start();
        w.LoadFile();
        reload = t.nsecsElapsed() / 1e9;
    } else {
        QPlainTextEdit edit;
        edit.setAttribute(Qt::WA_DontShowOnScreen);
        edit.setFont(font);
        edit.resize(800, 600);
        edit.show();
        QCoreApplication::processEvents();
        used = QFontInfo(edit.document()->defaultFont());
        base = Base::now();
        t.start();
        // The file read as ours reads it, then made the Unicode text the edit takes.
        QString s;
        {
            int encoding = 0;
            std::string text;
            if (!decodeFile(file, encoding, text)) return 1;
            s = platform::toQString(text);
        }
        edit.setPlainText(s);
        s = QString(); // the document holds its own copy, as ours holds only the document
        // The plain text layout is lazy: asking every block for its rectangle lays it out.
        QAbstractTextDocumentLayout *layout = edit.document()->documentLayout();
        double bottom = 0;
        for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next())
            bottom += layout->blockBoundingRect(b).height();
        seconds = t.nsecsElapsed() / 1e9;
        peak = statusKb("VmHWM");
        fileKb = statusKb("RssFile") - base.file;
        if (bottom <= 0) return 1;
        // The reload: the same file again into the same edit, whose glyphs are measured.
        t.start();
        {
            int encoding = 0;
            std::string text;
            if (!decodeFile(file, encoding, text)) return 1;
            s = platform::toQString(text);
        }
        edit.setPlainText(s);
        s = QString();
        bottom = 0;
        for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next())
            bottom += layout->blockBoundingRect(b).height();
        reload = t.nsecsElapsed() / 1e9;
        if (bottom <= 0) return 1;
    }
    std::printf("%.6f %ld %ld %.6f %ld %d %s\n", seconds, peak, base.rss, reload, fileKb,
                used.pixelSize(),
                qPrintable(used.family()));
    return 0;
}

struct Figures {
    benchtime::Sample seconds, reload;
    double peakKb = 0; // the least of the runs: the peak above the base, in KB
    double fileKb = 0; // of which pages of mapped files (the font's), in that run
    std::string font;  // "family, N px"
};

// One run of one side in a fresh process: its reload and memory go to out, its first load's
// seconds are returned; false when it failed.
bool runChild(const QString &self, const char *who, const std::string &file, Figures &out,
              double &firstLoad) {
    QProcess p;
    p.start(self, {QStringLiteral("--child"), QLatin1String(who), QString::fromStdString(file)});
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        std::fprintf(stderr, "bench_rv: the %s measurement of %s failed: %s\n", who,
                     file.c_str(), p.readAllStandardError().constData());
        return false;
    }
    std::istringstream in(p.readAllStandardOutput().toStdString());
    double seconds = 0, reload = 0;
    long peak = 0, base = 0, fileKb = 0;
    int pixels = 0;
    std::string family;
    in >> seconds >> peak >> base >> reload >> fileKb >> pixels;
    std::getline(in >> std::ws, family);
    out.font = family + ", " + std::to_string(pixels) + " px";
    firstLoad = seconds;
    out.reload.add(reload);
    const double kb = static_cast<double>(peak - base);
    if (out.reload.runs() == 1 || kb < out.peakKb) {
        out.peakKb = kb;
        out.fileKb = static_cast<double>(fileKb);
    }
    return true;
}

// Both sides, their fresh processes taking turns until their first loads agree.
bool measure(const QString &self, const std::string &file, Figures &ours, Figures &peer) {
    bool ok = true;
    benchtime::Plan plan;
    plan.minRuns = 5;
    plan.maxRuns = 15;
    plan.budgetSeconds = 90;
    const auto side = [&](const char *who, Figures &f) {
        return [&, who] {
            double seconds = 0;
            if (ok && !runChild(self, who, file, f, seconds)) ok = false;
            return seconds;
        };
    };
    const std::vector<benchtime::Sample> s =
        benchtime::sampleTogether({side("ours", ours), side("peer", peer)}, plan);
    ours.seconds = s[0];
    peer.seconds = s[1];
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // As the reader does at start: "宋体" is then a face that exists, not a string of fallbacks.
    platform::installFontSubstitutions();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return child(args[2].toStdString(), args[3].toStdString());

    std::vector<int> sizes;
    for (qsizetype i = 1; i < args.size(); ++i) {
        sizes.push_back(args[i].toInt());
        if (sizes.back() <= 0) {
            std::fprintf(stderr,
                         "usage: bench_rv [MB...] (whole megabytes, 1 and 10 by default)\n");
            return 1;
        }
    }
    if (sizes.empty()) sizes = {1, 10};
    const QString self = QCoreApplication::applicationFilePath();
    benchinput::requireClassics("bench_rv");
    struct Row {
        int mb;
        Figures ours, peer;
    };
    std::vector<Row> rows;
    for (int mb : sizes) {
        const std::string file =
            QDir::tempPath().toStdString() + "/bench_rv_" + std::to_string(mb) + ".txt";
        std::string source;
        {
            std::ofstream f(file, std::ios::binary);
            const std::string text =
                benchinput::classicsText("bench_rv", static_cast<size_t>(mb) << 20, source);
            f.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        std::printf("input %d MB: %s, %s\n", mb, file.c_str(), source.c_str());
        Row row{mb, {}, {}};
        const bool ok = measure(self, file, row.ours, row.peer);
        std::remove(file.c_str());
        if (!ok) return 1;
        std::printf("  font: ours %s; QPlainTextEdit %s\n", row.ours.font.c_str(),
                    row.peer.font.c_str());
        std::printf("  first load ours           %s\n", row.ours.seconds.describe().c_str());
        std::printf("  first load QPlainTextEdit %s\n", row.peer.seconds.describe().c_str());
        std::printf("  reload ours               %s\n", row.ours.reload.describe().c_str());
        std::printf("  reload QPlainTextEdit     %s\n", row.peer.reload.describe().c_str());
        rows.push_back(row);
    }
    // The first load measures every distinct character's advance anew; a reload does not.
    std::printf("\n%-6s %10s %10s %10s %10s %9s %9s %11s %11s %7s\n", "text", "ours s", "peer s",
                "reload s", "peer rel.", "x faster", "x reload", "ours KB/MB", "peer KB/MB",
                "share");
    const auto perMb = [](const Figures &f, int mb) { return f.peakKb / mb; };
    for (const Row &r : rows)
        std::printf("%3d MB %10.3f %10.3f %10.3f %10.3f %9.1f %9.1f %11.0f %11.0f %6.1f%%\n",
                    r.mb, r.ours.seconds.best(), r.peer.seconds.best(), r.ours.reload.best(),
                    r.peer.reload.best(), r.peer.seconds.best() / r.ours.seconds.best(),
                    r.peer.reload.best() / r.ours.reload.best(), perMb(r.ours, r.mb),
                    perMb(r.peer, r.mb), 100.0 * r.ours.peakKb / r.peer.peakKb);

    // The fixed cost and the cost per MB above it, from the smallest and the largest size: the
    // peak grows by `marginal` KB per MB of text over a `fixed` part that any load pays.
    const Row *small = nullptr, *large = nullptr;
    for (const Row &r : rows) {
        if (!small || r.mb < small->mb) small = &r;
        if (!large || r.mb > large->mb) large = &r;
    }
    double oursMarginal = NAN, peerMarginal = NAN, oursFixed = NAN, peerFixed = NAN;
    if (small && large && large->mb > small->mb) {
        const double span = large->mb - small->mb;
        oursMarginal = (large->ours.peakKb - small->ours.peakKb) / span;
        peerMarginal = (large->peer.peakKb - small->peer.peakKb) / span;
        oursFixed = small->ours.peakKb - oursMarginal * small->mb;
        peerFixed = small->peer.peakKb - peerMarginal * small->mb;
        std::printf("\nmemory from %d MB to %d MB: ours %.0f KB fixed + %.0f KB per MB, "
                    "QPlainTextEdit %.0f KB fixed + %.0f KB per MB\n",
                    small->mb, large->mb, oursFixed, oursMarginal, peerFixed, peerMarginal);
    }
    for (const Row &r : rows)
        std::printf("of the peak at %d MB, pages of the font file read in while measuring the "
                    "text's characters: ours %.0f KB, QPlainTextEdit %.0f KB\n",
                    r.mb, r.ours.fileKb, r.peer.fileKb);
    std::printf("\n");
    using benchgoal::Cmp;
    for (const Row &r : rows) {
        const std::string size = std::to_string(r.mb) + "MB";
        const benchgoal::Spread first{r.ours.seconds.spread(), r.peer.seconds.spread()};
        const benchgoal::Spread reload{r.ours.reload.spread(), r.peer.reload.spread()};
        benchgoal::ratioGoal("rv", "first load " + size, r.ours.seconds.best(),
                             r.peer.seconds.best(), "s",
                             r.peer.seconds.best() / r.ours.seconds.best(), Cmp::AtLeast, 30,
                             "QPlainTextEdit", first);
        const double ours = perMb(r.ours, r.mb), peer = perMb(r.peer, r.mb);
        if (&r == small && !std::isnan(oursMarginal)) {
            // At the small size the fixed cost is most of the figure; the goal holds on the part
            // that grows with the text.
            benchgoal::figure("rv", "peak memory " + size + " with the fixed cost", ours, peer,
                              "KB/MB", ours / peer);
            benchgoal::ratioGoal("rv", "peak memory per MB above the fixed cost", oursMarginal,
                                 peerMarginal, "KB/MB", oursMarginal / peerMarginal, Cmp::AtMost,
                                 0.2, "QPlainTextEdit");
            benchgoal::figure("rv", "fixed cost of a load", oursFixed, peerFixed, "KB",
                              oursFixed / peerFixed);
        } else {
            benchgoal::ratioGoal("rv", "peak memory " + size, ours, peer, "KB/MB", ours / peer,
                                 Cmp::AtMost, 0.2, "QPlainTextEdit");
        }
        benchgoal::figure("rv", "reload " + size + " (x QPlainTextEdit reload)",
                          r.ours.reload.best(), r.peer.reload.best(), "s",
                          r.peer.reload.best() / r.ours.reload.best(), reload);
    }
    return 0;
}
