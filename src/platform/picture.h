#pragma once
// A decoded picture: the stand-in for the platform's picture and graphic objects.
//
// It has a size, an empty state and a Transparent flag. A picture whose image has an alpha
// channel (GIF, PNG, ICO) shows its own transparency. A picture without one (BMP, JPEG) drawn
// with Transparent set leaves out every pixel of its bottom-left pixel's colour, the rule
// bitmaps follow on the platform this program came from.

#include <QImage>

#include <string>
#include <string_view>

class QPainter;
class QRect;

namespace platform {

class Picture {
public:
    Picture() = default;
    explicit Picture(QImage image) : m_image(std::move(image)) {}

    // Loads a file, the decoder chosen by its extension (bmp, ico, jpg/jpeg, gif, png...).
    // False, leaving the picture empty, when it cannot be read or decoded.
    bool loadFromFile(std::string_view ansiPath);
    // Decodes bytes in the given format ("GIF"); false and empty when they do not decode.
    bool loadFromData(std::string_view bytes, const char *format);

    bool isEmpty() const {
        return m_image.isNull() || m_image.width() <= 0 || m_image.height() <= 0;
    }
    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }

    bool transparent() const { return m_transparent; }
    void setTransparent(bool on);

    // The image as drawn: with Transparent applied, in a 32-bit premultiplied format.
    const QImage &image() const;

    // Draws the picture scaled into target.
    void draw(QPainter &painter, const QRect &target) const;

private:
    QImage m_image;
    mutable QImage m_drawn; // cache of image(), rebuilt when Transparent changes
    bool m_transparent = false;
};

} // namespace platform
