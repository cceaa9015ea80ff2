#include "picture.h"

#include "fs.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

namespace platform {

bool Picture::loadFromFile(std::string_view ansiPath) {
    m_image = QImage();
    m_drawn = QImage();
    // Read here rather than by the image reader, which would open a FIFO and wait for ever, and
    // could not open a name that is not UTF-8.
    const Result<std::string> bytes = readWholeFile(ansiPath);
    if (!bytes.ok) return false;
    QByteArray data =
        QByteArray::fromRawData(bytes.value.data(), static_cast<qsizetype>(bytes.value.size()));
    // The extension picks the decoder, as the collections name their pictures; content sniffing
    // is the fallback for files whose extension lies.
    const std::string name = fileNameOf(ansiPath);
    const size_t dot = name.rfind('.');
    const QByteArray suffix =
        dot == std::string::npos ? QByteArray() : QByteArray(name.c_str() + dot + 1).toLower();
    QBuffer byExtension(&data);
    byExtension.open(QIODevice::ReadOnly);
    QImageReader reader(&byExtension, suffix);
    reader.setDecideFormatFromContent(false);
    QImage img = reader.read();
    if (img.isNull()) {
        QBuffer sniffed(&data);
        sniffed.open(QIODevice::ReadOnly);
        QImageReader sniff(&sniffed);
        sniff.setDecideFormatFromContent(true);
        img = sniff.read();
    }
    m_image = std::move(img);
    return !isEmpty();
}

bool Picture::loadFromData(std::string_view bytes, const char *format) {
    m_drawn = QImage();
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, format);
    m_image = reader.read();
    return !isEmpty();
}

void Picture::setTransparent(bool on) {
    if (on == m_transparent) return;
    m_transparent = on;
    m_drawn = QImage();
}

const QImage &Picture::image() const {
    if (m_drawn.isNull() && !isEmpty()) {
        QImage img = m_image.convertToFormat(QImage::Format_ARGB32);
        // The conversion gives a null image when its memory cannot be had: nothing to draw then,
        // and no pixel to read.
        if (img.isNull()) return m_drawn;
        if (m_transparent && !m_image.hasAlphaChannel()) {
            const QRgb key = img.pixel(0, img.height() - 1);
            for (int y = 0; y < img.height(); ++y) {
                auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
                for (int x = 0; x < img.width(); ++x)
                    if (row[x] == key) row[x] = 0;
            }
        }
        m_drawn = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return m_drawn;
}

void Picture::draw(QPainter &painter, const QRect &target) const {
    if (isEmpty()) return;
    painter.drawImage(target, image());
}

} // namespace platform
