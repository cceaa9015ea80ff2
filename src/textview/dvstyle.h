#pragma once
// The style component shared by every text view: background, selection and hover colours, the
// jump cursor, the missing-character cell and the numbered text styles.

#include <QColor>
#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

class QPalette;

namespace textview {

// A platform colour value: red, green, blue in the low three bytes (red lowest), or a system
// colour with the top byte 0x80 and the palette index in the low byte.
using TColor = int32_t;

constexpr TColor clWindow = static_cast<TColor>(0x80000005u);
constexpr TColor clWindowText = static_cast<TColor>(0x80000008u);
constexpr TColor clHighlight = static_cast<TColor>(0x8000000Du);
constexpr TColor clHighlightText = static_cast<TColor>(0x8000000Eu);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;

// The colour to draw with; system colours come from the palette, clNone is fully transparent.
QColor colorToQColor(TColor color, const QPalette &palette);
QColor colorToQColor(TColor color);
// The application's palette; a default one without a GUI application.
QPalette ApplicationPalette();

// WCAG's relative luminance of a colour (0 black .. 1 white) and the contrast ratio of two
// colours (1 .. 21), whichever is lighter.
double RelativeLuminance(const QColor &color);
double ContrastRatio(const QColor &a, const QColor &b);

// Bits of TFontInfo::Style.
enum : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t GB2312_CHARSET = 134;

struct TFontInfo {
    std::string FontName = "Arial";
    int Size = 10; // points
    TColor Color = clWindowText;
    uint8_t Style = 0;
    uint8_t CharSet = DEFAULT_CHARSET;

    void Assign(const TFontInfo &source) { *this = source; }
    bool operator==(const TFontInfo &) const = default;
};

// Entries 0 to 5 are permanent: the base style, the find-text style 3 and the link styles 4, 5.
class TFontInfos {
public:
    TFontInfo &Add();
    TFontInfo &AddFont(std::string name, int size, TColor color, uint8_t style);
    TFontInfo &AddFontEx(std::string name, int size, TColor color, uint8_t style, uint8_t charSet);
    // Removes entry i only when 5 < i < Count.
    void Delete(int i);
    int Count() const { return static_cast<int>(m_items.size()); }
    TFontInfo &Items(int i) { return m_items[static_cast<size_t>(i)]; }
    const TFontInfo &Items(int i) const { return m_items[static_cast<size_t>(i)]; }
    void SetItems(int i, const TFontInfo &value) { m_items[static_cast<size_t>(i)] = value; }
    void Clear() { m_items.clear(); }

private:
    std::vector<TFontInfo> m_items;
};

// Views keep a QPointer to it, so a destroyed style clears itself from every view.
class TDVStyle : public QObject {
    Q_OBJECT
public:
    explicit TDVStyle(QObject *owner = nullptr);

    TFontInfos TextStyles;
    int JumpCursor = 101;
    TColor Color = clWindow;
    TColor HoverColor = clNone;
    bool FullRedraw = false;
    TColor SelColor = clHighlight;
    TColor SelTextColor = clHighlightText;
    int Width = 0;  // missing-character cell, screen pixels
    int Height = 0; // that cell's height, also the height of an empty text line
    int Tag = 0;

    TFontInfo &GetTextStyle(int n) { return TextStyles.Items(n); }
    const TFontInfo &GetTextStyle(int n) const { return TextStyles.Items(n); }
    // The style an item of style number n is drawn in: style 0 for a number that names none,
    // and the defaults of a new style when the owner has emptied the list.
    const TFontInfo &StyleOrBase(int n) const {
        static const TFontInfo defaults;
        if (TextStyles.Count() == 0) return defaults;
        return n >= 0 && n < TextStyles.Count() ? TextStyles.Items(n) : TextStyles.Items(0);
    }
    int AddTextStyle();
    void DeleteTextStyle(int n) { TextStyles.Delete(n); }

    // Both keep quiet on failure; what was written or read before stays.
    void SaveINI(const std::string &fileName, const std::string &section) const;
    void LoadINI(const std::string &fileName, const std::string &section);

    // The six styles of a new component (the main window's instance differs only in CharSet).
    static void MakeDefaultStyles(TFontInfos &styles);
};

// The colour text of style n is drawn in on the style's background colour (Color), for every
// painter and the export alike. The find style (3) and the link styles (4, 5) have fixed dark
// colours that do not read on a dark background: on a solid one whose light text reads better
// than dark text, a find or link colour of a contrast below 4.5:1 gives way to a light variant,
// #FF8A80 for hits and #80D880 for links (7.1:1 and 9.4:1 on the night colours' #1E2024),
// lightened further where the background needs it. A picture background keeps the own colours:
// the picture, not the colour, lies behind the text.
TColor TextColorOn(const TDVStyle &style, int n, const QPalette &palette, bool pictureBackground);

} // namespace textview
