// render_peer --png OUT [--size WxH] FILE: the peer of `lumvex-tool render`, doing its work with
// QTextDocument in a process of its own. The CP936 file is decoded as the reader decodes it and
// made Unicode; the document gets the reading font of a fresh settings file (the reader's styles
// and font substitutions, the face and size the reading view draws in), the view's 5 pixel
// margins, line spacing and text width beside a scroll bar; the whole document is laid out, the
// first screenful painted into a WxH picture and saved, and the process ends.
#include "platform/codepage.h"
#include "platform/fonts.h"
#include "reader/readingbuild.h"
#include "text/decode.h"
#include "textview/dvqtmeasure.h"
#include "textview/dvstyle.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char **argv) {
    // A QApplication, as lumvex-tool's reading commands make, so both start alike.
    QApplication app(argc, argv);
    platform::installFontSubstitutions();
    QString png, file;
    int width = 800, height = 600;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--png") && i + 1 < args.size()) {
            png = args[++i];
        } else if (args[i] == QLatin1String("--size") && i + 1 < args.size()) {
            const QStringList wh = args[++i].split(QLatin1Char('x'));
            width = wh.size() == 2 ? wh[0].toInt() : 0;
            height = wh.size() == 2 ? wh[1].toInt() : 0;
        } else {
            file = args[i];
        }
    }
    if (png.isEmpty() || file.isEmpty() || width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: render_peer --png OUT [--size WxH] FILE\n");
        return 1;
    }

    textview::TDVStyle style;
    MakeReadingStyles(style);
    TReadingFont reading;
    reading.Name = platform::utf8ToAnsi("宋体");
    ApplyReadingFont(style, reading);
    textview::TDVQtMeasurer measurer;
    measurer.SelectFont(style.GetTextStyle(style.Tag));

    int encoding = 0;
    std::string text;
    if (!decodeFile(platform::fromQString(file), encoding, text)) {
        std::fprintf(stderr, "render_peer: %s: cannot be opened\n", qPrintable(file));
        return 1;
    }
    QString unicode = platform::toQString(text);
    text = std::string();

    QTextDocument doc;
    doc.setDefaultFont(measurer.CurrentFont());
    doc.setDocumentMargin(5);
    doc.setTextWidth(width - QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // As setPlainText does, with the reading view's 2 pixels between lines in every paragraph.
    doc.setUndoRedoEnabled(false);
    {
        QTextCursor cursor(&doc);
        QTextBlockFormat block;
        block.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
        cursor.setBlockFormat(block);
        cursor.insertText(unicode);
    }
    unicode = QString();
    // The whole document laid out, as the reader formats the whole text.
    if (doc.documentLayout()->documentSize().height() <= 0) {
        std::fprintf(stderr, "render_peer: nothing laid out\n");
        return 1;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        doc.drawContents(&painter, QRectF(0, 0, width, height));
    }
    if (!image.save(png, "PNG")) {
        std::fprintf(stderr, "render_peer: %s: cannot be written\n", qPrintable(png));
        return 1;
    }
    return 0;
}
