// bench_rv [MB...]: time from LoadFile to a formatted document, and the peak memory per MB of
// text, for a reading window and for QPlainTextEdit with the same text laid out to its end.
// Each measurement runs in a child process of its own, so one's memory never counts for another.
//
// The text is the classics collection's CP936 files joined up to the size
// ($HOME/.cache/lumvex/classics), or generated text when the collection is not there.
#include "platform/codepage.h"
#include "platform/fonts.h"
#include "reader/decode.h"
#include "reader/frmrvunt.h"
#include "reader/uqz.h"
#include "textview/docview.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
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

std::string classicsDir() {
    const char *home = std::getenv("HOME");
    return home ? std::string(home) + "/.cache/lumvex/classics/" : std::string();
}

// Whole texts of the collection up to the size, CR LF between them; else generated lines of
// CP936 text with a break every 40 characters or so.
std::string makeText(size_t bytes) {
    std::string text;
    const QString root = QString::fromStdString(classicsDir());
    if (QDir(root).exists()) {
        QDirIterator it(root, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
        while (text.size() < bytes && it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QByteArray b = f.readAll();
            text.append(b.constData(), static_cast<size_t>(b.size()));
            text += "\r\n";
        }
    }
    if (text.size() < bytes) {
        const std::string line = platform::utf8ToAnsi("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收"
                                                      "冬藏闰余成岁律吕调阳云腾致雨露结为霜，") +
                                 "\r\n";
        while (text.size() < bytes)
            text += line;
    }
    text.resize(bytes);
    return text;
}

// One measurement in this process: prints "seconds peakKb baseKb reloadSeconds".
int child(const std::string &who, const std::string &file) {
    long base = 0; // taken once the empty window or edit stands, just before the text comes
    QElapsedTimer t;
    double seconds = 0, reload = 0;
    if (who == "ours") {
        textview::TDVStyle style;
        MakeReadingStyles(style);
        TReadingFont font;
        font.Name = platform::utf8ToAnsi("宋体");
        ApplyReadingFont(style, font);
        FQzClass qz;
        qz.Dir = classicsDir() + "qz/";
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
        if (w.DocView1->DrawLines().empty()) return 1;
        // A reload (a new find text) finds the view's glyph advances already measured.
        t.start();
        w.LoadFile();
        reload = t.nsecsElapsed() / 1e9;
    } else {
        int encoding = 0;
        std::string text;
        if (!decodeFile(file, encoding, text)) return 1;
        const QString s = platform::toQString(text);
        text = std::string();
        QPlainTextEdit edit;
        edit.setAttribute(Qt::WA_DontShowOnScreen);
        edit.resize(800, 600);
        edit.show();
        QCoreApplication::processEvents();
        base = statusKb("VmRSS");
        t.start();
        edit.setPlainText(s);
        // The plain text layout is lazy: asking every block for its rectangle lays it out.
        QAbstractTextDocumentLayout *layout = edit.document()->documentLayout();
        double bottom = 0;
        for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next())
            bottom += layout->blockBoundingRect(b).height();
        seconds = t.nsecsElapsed() / 1e9;
        if (bottom <= 0) return 1;
    }
    const long peak = statusKb("VmHWM");
    std::printf("%.6f %ld %ld %.6f\n", seconds, peak, base, reload);
    return 0;
}

struct Figures {
    double seconds = 0;
    double reload = 0;
    double kbPerMb = 0;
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
        if (!p.waitForFinished(600000) || p.exitCode() != 0) return false;
        std::istringstream in(p.readAllStandardOutput().toStdString());
        Figures f;
        long peak = 0, base = 0;
        in >> f.seconds >> peak >> base >> f.reload;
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
    for (qsizetype i = 1; i < args.size(); ++i)
        sizes.push_back(args[i].toInt());
    if (sizes.empty()) sizes = {1, 10};
    const QString self = QCoreApplication::applicationFilePath();
    // The first load measures every distinct character's advance anew; a reload does not.
    std::printf("%-6s %10s %10s %10s %9s %9s %11s %11s %7s\n", "text", "ours s", "reload s",
                "peer s", "x faster", "x reload", "ours KB/MB", "peer KB/MB", "share");
    for (int mb : sizes) {
        const std::string file =
            QDir::tempPath().toStdString() + "/bench_rv_" + std::to_string(mb) + ".txt";
        {
            std::ofstream f(file, std::ios::binary);
            const std::string text = makeText(static_cast<size_t>(mb) << 20);
            f.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        Figures ours, peer;
        if (!measure(self, "ours", file, mb, ours) || !measure(self, "peer", file, mb, peer)) {
            std::fprintf(stderr, "bench_rv: a measurement failed for %d MB\n", mb);
            return 1;
        }
        std::printf("%3d MB %10.3f %10.3f %10.3f %9.1f %9.1f %11.0f %11.0f %6.1f%%\n", mb,
                    ours.seconds, ours.reload, peer.seconds, peer.seconds / ours.seconds,
                    peer.seconds / ours.reload, ours.kbPerMb, peer.kbPerMb,
                    100.0 * ours.kbPerMb / peer.kbPerMb);
        std::remove(file.c_str());
    }
    return 0;
}
