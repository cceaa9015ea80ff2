#pragma once
// Pictures of the characters that CP936 lacks, drawn from the installed fonts for qz.dat.

#include <QFont>
#include <QRawFont>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace buildtool {

struct GlyphPicture {
    std::string gif; // GIF89a bytes
    QString family;  // the font it was drawn from; empty for the placeholder
};

class GlyphPainter {
public:
    // The reading font, 10 points at 96 dpi: the pictures take its height so that they stand in
    // the line like the text around them.
    static constexpr int kPixelSize = 13;

    GlyphPainter();

    // The character in the first font that has it: the reading face, the rare-ideograph faces,
    // then every installed family in name order. A character no font has gets a box with its
    // code in it.
    GlyphPicture draw(char32_t cp);

    int cellHeight() const { return m_cellHeight; }

private:
    struct Face {
        QString family;
        QFont font;
        QRawFont raw;
    };
    const Face *faceFor(char32_t cp);
    bool loadNextFace();
    std::string drawPlaceholder(char32_t cp) const;

    std::vector<std::unique_ptr<Face>> m_faces;
    QStringList m_pending; // families not yet opened, in the order they are tried
    int m_cellHeight = kPixelSize;
    int m_ascent = kPixelSize;
};

} // namespace buildtool
