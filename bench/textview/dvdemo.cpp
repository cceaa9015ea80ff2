// The text view's test window: a formatted text (a file, or 10 MB generated) that scrolls.
//   dvdemo [FILE] [--screenshot OUT.png] [--pos N]
// FILE is CP936 text. With --screenshot the window is formatted, scrolled to reading position N
// (0-10000, default 5000) a page at a time from the top, grabbed into OUT.png, and closed.
#include "gentext.h"

#include "platform/codepage.h"
#include "platform/fonts.h"
#include "platform/fs.h"
#include "textview/docview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <cstdio>

using namespace textview;

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    platform::installFontSubstitutions();
    QString shot;
    int pos = 5000;
    std::string file;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--screenshot" && i + 1 < args.size())
            shot = args[++i];
        else if (args[i] == "--pos" && i + 1 < args.size())
            pos = args[++i].toInt();
        else
            file = platform::fromQString(args[i]);
    }
    std::string text, source;
    if (!file.empty()) {
        auto read = platform::readWholeFile(file);
        if (!read.ok) {
            std::fprintf(stderr, "cannot read %s\n", args.last().toLocal8Bit().constData());
            return 1;
        }
        text = std::move(read.value);
        source = file;
    } else {
        text = tvbench::generateChinese(10u << 20);
        source = "10 MB of generated Chinese text";
    }

    TDVStyle style;
    style.GetTextStyle(0).FontName = platform::utf8ToAnsi("宋体");
    style.GetTextStyle(0).Size = 12;
    style.Width = 16;
    style.Height = 16;
    TDocView view;
    view.setWindowTitle(QStringLiteral("dvdemo"));
    view.SetStyle(&style);
    view.LineSpace = 4;
    view.resize(760, 600);
    view.AddCenterLine(platform::utf8ToAnsi("文本视图 · ") + source, 1);
    view.AddBreak();
    view.AddText(text, 0);
    view.show();
    QElapsedTimer t;
    t.start();
    view.Format();
    std::printf("%s: %zu bytes, %d items, %zu draw lines formatted in %lld ms\n", source.c_str(),
                text.size(), view.GetLineCount(), view.DrawLines().size(),
                static_cast<long long>(t.elapsed()));
    if (shot.isEmpty()) return app.exec();

    QTimer::singleShot(0, [&] {
        // Scroll the way a reader does: pages down, then the rest of the way in one move.
        for (int i = 0; i < 3; ++i) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &key);
            QCoreApplication::processEvents();
        }
        view.SetVPos(static_cast<int>(static_cast<long long>(view.GetVScrollMax()) * pos / 10000));
        QCoreApplication::processEvents();
        view.viewport()->repaint();
        const bool saved = view.grab().save(shot);
        std::printf("VPos %d of %d; screenshot %s\n", view.VPos(), view.GetVScrollMax(),
                    saved ? "saved" : "FAILED");
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
