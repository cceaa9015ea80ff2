// screengrab OUT.png [--width PX] [--palette] [--crop X,Y,W,H]
// Grabs the whole screen of $DISPLAY, crops and scales it down and, with --palette, reduces it
// to 256 colours, so that a picture for the README stays a few tens of kilobytes.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString out;
    int width = 0;
    bool palette = false;
    QRect crop;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--width") && hasValue) {
            width = args[++i].toInt();
        } else if (a == QLatin1String("--palette")) {
            palette = true;
        } else if (a == QLatin1String("--crop") && hasValue) {
            const QStringList v = args[++i].split(QLatin1Char(','));
            if (v.size() == 4) crop = QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
        } else if (!a.startsWith(QLatin1String("--")) && out.isEmpty()) {
            out = a;
        } else {
            std::fprintf(stderr, "screengrab: unknown argument %s\n", qPrintable(a));
            return 2;
        }
    }
    if (out.isEmpty()) {
        std::fprintf(stderr,
                     "usage: screengrab OUT.png [--width PX] [--palette] [--crop X,Y,W,H]\n");
        return 2;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "screengrab: no screen\n");
        return 1;
    }
    QImage image = screen->grabWindow(0).toImage();
    if (crop.isValid()) image = image.copy(crop);
    if (width > 0 && width < image.width())
        image = image.scaledToWidth(width, Qt::SmoothTransformation);
    // A palette keeps a picture of flat colours and text small; no dithering, whose noise on the
    // flat backgrounds shows and defeats PNG compression.
    if (palette)
        image = image.convertToFormat(QImage::Format_Indexed8,
                                      Qt::ColorOnly | Qt::ThresholdDither | Qt::AvoidDither);
    if (!image.save(out, "PNG", 0)) {
        std::fprintf(stderr, "screengrab: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
