// bench_rv [MB...]: time from the file to a formatted document, and the peak memory per MB of
// text, for a reading window (LoadFile: decodeFile, build, format) and for QPlainTextEdit (the
// same decoding, CP936 to Unicode, setPlainText, every block laid out), in the same face and
// size. Each measurement runs in a child process of its own, so one's memory never counts for
// another.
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

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextBlock>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Kilobytes of the named line of /proc/self/status (VmHWM: the peak, VmRSS: now).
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

// One measurement in this process: prints "seconds peakKb baseKb reloadSeconds pixels family",
// the last two of the font the text was laid out in.
int child(const std::string &who, const std::string &file) {
    long base = 0; // taken once the empty window or edit stands, just before the text comes
    long peak = 0;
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
        base = statusKb("VmRSS");
        t.start();
        w.LoadFile();
        seconds = t.nsecsElapsed() / 1e9;
        peak = statusKb("VmHWM");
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
        base = statusKb("VmRSS");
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
        if (bottom <= 0) return 1;
    }
    std::printf("%.6f %ld %ld %.6f %d %s\n", seconds, peak, base, reload, used.pixelSize(),
                qPrintable(used.family()));
    return 0;
}

struct Figures {
    double seconds = 0;
    double reload = 0;
    double kbPerMb = 0;
    std::string font; // "family, N px"
};

// The best of three fresh processes: a single first load swings by a third with what else the
// machine is doing.
bool measure(const QString &self, const char *who, const std::string &file, double mb,
             Figures &out) {
    constexpr int kRuns = 3;
    for (int run = 0; run < kRuns; ++run) {
        QProcess p;
        p.start(self,
                {QStringLiteral("--child"), QLatin1String(who), QString::fromStdString(file)});
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            std::fprintf(stderr, "bench_rv: the %s measurement of %s failed: %s\n", who,
                         file.c_str(), p.readAllStandardError().constData());
            return false;
        }
        std::istringstream in(p.readAllStandardOutput().toStdString());
        Figures f;
        long peak = 0, base = 0;
        int pixels = 0;
        std::string family;
        in >> f.seconds >> peak >> base >> f.reload >> pixels;
        std::getline(in >> std::ws, family);
        out.font = family + ", " + std::to_string(pixels) + " px";
        // What the text costs above the process as it stood before loading.
        f.kbPerMb = static_cast<double>(peak - base) / mb;
        if (run == 0 || f.seconds < out.seconds) out.seconds = f.seconds;
        if (run == 0 || f.reload < out.reload) out.reload = f.reload;
        if (run == 0 || f.kbPerMb < out.kbPerMb) out.kbPerMb = f.kbPerMb;
    }
    return true;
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
        const bool ok =
            measure(self, "ours", file, mb, row.ours) && measure(self, "peer", file, mb, row.peer);
        std::remove(file.c_str());
        if (!ok) return 1;
        std::printf("  font: ours %s; QPlainTextEdit %s\n", row.ours.font.c_str(),
                    row.peer.font.c_str());
        rows.push_back(row);
    }
    // The first load measures every distinct character's advance anew; a reload does not.
    std::printf("\n%-6s %10s %10s %10s %9s %9s %11s %11s %7s\n", "text", "ours s", "reload s",
                "peer s", "x faster", "x reload", "ours KB/MB", "peer KB/MB", "share");
    for (const Row &r : rows)
        std::printf("%3d MB %10.3f %10.3f %10.3f %9.1f %9.1f %11.0f %11.0f %6.1f%%\n", r.mb,
                    r.ours.seconds, r.ours.reload, r.peer.seconds, r.peer.seconds / r.ours.seconds,
                    r.peer.seconds / r.ours.reload, r.ours.kbPerMb, r.peer.kbPerMb,
                    100.0 * r.ours.kbPerMb / r.peer.kbPerMb);
    std::printf("\n");
    using benchgoal::Cmp;
    for (const Row &r : rows) {
        const std::string size = std::to_string(r.mb) + "MB";
        benchgoal::ratioGoal("rv", "first load " + size, r.ours.seconds, r.peer.seconds, "s",
                             r.peer.seconds / r.ours.seconds, Cmp::AtLeast, 30, "QPlainTextEdit");
        benchgoal::ratioGoal("rv", "peak memory " + size, r.ours.kbPerMb, r.peer.kbPerMb, "KB/MB",
                             r.ours.kbPerMb / r.peer.kbPerMb, Cmp::AtMost, 0.2, "QPlainTextEdit");
        benchgoal::figure("rv", "reload " + size, r.ours.reload, r.peer.seconds, "s",
                          r.peer.seconds / r.ours.reload);
    }
    return 0;
}
