/*
 * Turns stored colour values into Qt colours, picks a readable colour for find and link text, and
 * keeps the numbered text styles in memory and in an INI section. Colours stay in the platform's
 * packed form until they are drawn or measured; colorToQColor then resolves them against a
 * palette, and TextColorOn packs a lightened result back into that form. The style list starts
 * with six entries that Delete refuses to remove, and LoadINI sizes the list to at least those six
 * before it fills in the entries.
 */
#include "dvstyle.h"

#include "platform/inifile.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace textview {

namespace {

// A corrupt count must not make us append millions of styles.
constexpr int kMaxStoredStyles = 4096;

// Maps a system colour index to the palette role that plays its part. An index outside the list
// clears known, and the role returned with it is only a filler that the caller must not use.
QPalette::ColorRole roleOfSystemColor(int index, bool &known) {
    known = true;
    switch (index) {
    case 5:
        return QPalette::Base; // window background
    case 8:
        return QPalette::Text; // window text
    case 13:
        return QPalette::Highlight; // highlight
    case 14:
        return QPalette::HighlightedText; // highlight text
    case 15:
        return QPalette::Button; // button face
    case 18:
        return QPalette::ButtonText;
    case 4:
        return QPalette::Window; // menu
    case 7:
        return QPalette::WindowText; // menu text
    case 17:
        return QPalette::PlaceholderText; // grey text
    default:
        known = false;
        return QPalette::Text;
    }
}

// Undoes the sRGB gamma of a channel from 0 to 255, giving 0 to 1. Values up to 10 take the
// straight branch (10 / 255 is 0.039), larger ones the power curve.
double linearChannel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The contrast a text needs on its background to read (WCAG's level for body text).
constexpr double kReadable = 4.5;

} // namespace

QColor colorToQColor(TColor color, const QPalette &palette) {
    const auto u = static_cast<uint32_t>(color);
    // Tested before the plain colour case: the low three bytes of clNone are all FF, so it would
    // otherwise come out as opaque white.
    if (color == clNone) return QColor(0, 0, 0, 0);
    if ((u & 0xFF000000u) == 0x80000000u) {
        bool known = false;
        const QPalette::ColorRole role = roleOfSystemColor(static_cast<int>(u & 0xFF), known);
        return known ? palette.color(QPalette::Active, role) : QColor(Qt::black);
    }
    // Red is the lowest byte, so clMaroon, 0x000080, gives red 128 with green and blue 0.
    return QColor(static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF),
                  static_cast<int>((u >> 16) & 0xFF));
}

// With a plain QCoreApplication, or no application at all, the cast yields null and a default
// palette is returned.
QPalette ApplicationPalette() {
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
               ? QGuiApplication::palette()
               : QPalette();
}

QColor colorToQColor(TColor color) {
    return colorToQColor(color, ApplicationPalette());
}

double RelativeLuminance(const QColor &color) {
    const QColor c = color.toRgb();
    return 0.2126 * linearChannel(c.red()) + 0.7152 * linearChannel(c.green()) +
           0.0722 * linearChannel(c.blue());
}

double ContrastRatio(const QColor &a, const QColor &b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // The 0.05 keeps the divisor above zero for black: white on black is 1.05 / 0.05, or 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TColor TextColorOn(const TDVStyle &style, int n, const QPalette &palette, bool pictureBackground) {
    const TColor own = style.StyleOrBase(n).Color;
    if (pictureBackground || n < 3 || n > 5) return own;
    const QColor back = colorToQColor(style.Color, palette);
    // No colour (clNone) shows whatever lies below: nothing to measure against.
    if (back.alpha() == 0) return own;
    if (ContrastRatio(back, Qt::white) <= ContrastRatio(back, Qt::black)) return own;
    if (ContrastRatio(colorToQColor(own, palette), back) >= kReadable) return own;
    const QColor variant = n == 3 ? QColor(0xFF, 0x8A, 0x80) : QColor(0x80, 0xD8, 0x80);
    // Towards white in eighths: white itself reads on any background dark by the rule above
    // (its contrast there is at least the square root of 21, 4.58).
    QColor light = variant;
    // Each step mixes from the variant itself, not from the previous result, so step 8 lands
    // exactly on 255. A channel of 128 goes to 143 at step 1 and to 191 at step 4.
    for (int step = 1; step <= 8 && ContrastRatio(light, back) < kReadable; ++step) {
        const auto towardsWhite = [step](int c) { return c + (255 - c) * step / 8; };
        light = QColor(towardsWhite(variant.red()), towardsWhite(variant.green()),
                       towardsWhite(variant.blue()));
    }
    // Packed with red lowest, as a TColor holds it: #FF8A80 becomes 0x808AFF.
    return light.red() | light.green() << 8 | light.blue() << 16;
}

TFontInfo &TFontInfos::Add() {
    return m_items.emplace_back();
}

TFontInfo &TFontInfos::AddFont(std::string name, int size, TColor color, uint8_t style) {
    return AddFontEx(std::move(name), size, color, style, DEFAULT_CHARSET);
}

TFontInfo &TFontInfos::AddFontEx(std::string name, int size, TColor color, uint8_t style,
                                 uint8_t charSet) {
    // The reference returned points into the vector, so the next style added may leave it
    // dangling.
    TFontInfo &f = m_items.emplace_back();
    f.FontName = std::move(name);
    f.Size = size;
    f.Color = color;
    f.Style = style;
    f.CharSet = charSet;
    return f;
}

void TFontInfos::Delete(int i) {
    if (i > 5 && i < Count()) m_items.erase(m_items.begin() + i);
}

TDVStyle::TDVStyle(QObject *owner) : QObject(owner) {
    MakeDefaultStyles(TextStyles);
}

void TDVStyle::MakeDefaultStyles(TFontInfos &styles) {
    // Clear empties the list entirely, past the guard in Delete, so the six entries land on
    // numbers 0 to 5. Font name, size and character set keep the defaults of TFontInfo.
    styles.Clear();
    const struct {
        uint8_t style;
        TColor color;
    } defaults[6] = {{0, clWindowText}, {fsBold, clBlue},       {fsBold, clNavy},
                     {0, clMaroon},     {fsUnderline, clGreen}, {fsUnderline, clGreen}};
    for (const auto &d : defaults) {
        TFontInfo &f = styles.Add();
        f.Style = d.style;
        f.Color = d.color;
    }
}

int TDVStyle::AddTextStyle() {
    TextStyles.Add();
    return TextStyles.Count() - 1;
}

void TDVStyle::SaveINI(const std::string &fileName, const std::string &section) const {
    try {
        platform::IniFile ini(fileName);
        ini.load();
        // Removing the section first drops the numbered keys of a longer list saved earlier: with
        // eight styles before and six now, FontName6 and FontName7 would otherwise remain.
        ini.eraseSection(section);
        ini.writeInteger(section, "Color", Color);
        ini.writeInteger(section, "HoverColor", HoverColor);
        ini.writeInteger(section, "SelColor", SelColor);
        ini.writeInteger(section, "SelTextColor", SelTextColor);
        ini.writeInteger(section, "JumpCursor", JumpCursor);
        ini.writeInteger(section, "FontsCount", TextStyles.Count());
        auto yesNo = [](bool on) { return on ? "Yes" : "No"; };
        for (int i = 0; i < TextStyles.Count(); ++i) {
            const TFontInfo &f = TextStyles.Items(i);
            const std::string n = std::to_string(i);
            ini.writeString(section, "FontName" + n, f.FontName);
            ini.writeInteger(section, "FontSize" + n, f.Size);
            ini.writeInteger(section, "FontColor" + n, f.Color);
            ini.writeInteger(section, "FontCharSet" + n, f.CharSet);
            ini.writeString(section, "FontBold" + n, yesNo(f.Style & fsBold));
            ini.writeString(section, "FontUnderline" + n, yesNo(f.Style & fsUnderline));
            ini.writeString(section, "FontStrikeOut" + n, yesNo(f.Style & fsStrikeOut));
            ini.writeString(section, "FontItalic" + n, yesNo(f.Style & fsItalic));
        }
        ini.save();
    } catch (...) {
        // A settings file that cannot be written leaves the style as it is; nothing to report.
    }
}

void TDVStyle::LoadINI(const std::string &fileName, const std::string &section) {
    try {
        platform::IniFile ini(fileName);
        ini.load();
        Color = ini.readInteger(section, "Color", clWindow);
        HoverColor = ini.readInteger(section, "HoverColor", clNone);
        SelColor = ini.readInteger(section, "SelColor", clHighlight);
        SelTextColor = ini.readInteger(section, "SelTextColor", clHighlightText);
        JumpCursor = ini.readInteger(section, "JumpCursor", 101);
        // At least six, because Delete refuses numbers 0 to 5 and the shrinking loop below would
        // never end with a smaller count. A stored 2 becomes 6, a stored 100000 becomes 4096.
        const int count =
            std::clamp(ini.readInteger(section, "FontsCount", 6), 6, kMaxStoredStyles);
        while (TextStyles.Count() > count)
            TextStyles.Delete(TextStyles.Count() - 1);
        while (TextStyles.Count() < count)
            TextStyles.Add();
        for (int i = 0; i < count; ++i) {
            TFontInfo &f = TextStyles.Items(i);
            const std::string n = std::to_string(i);
            f.FontName = ini.readString(section, "FontName" + n, "Arial");
            f.Size = ini.readInteger(section, "FontSize" + n, 10);
            f.Color = ini.readInteger(section, "FontColor" + n, clWindowText);
            f.CharSet = static_cast<uint8_t>(ini.readInteger(section, "FontCharSet" + n, 1));
            // Entries already in the list are reused, so their old bits must go before the flags
            // are added.
            f.Style = 0;
            auto flag = [&](const char *key, uint8_t bit) {
                if (ini.readString(section, key + n, "No") == "Yes") f.Style |= bit;
            };
            flag("FontBold", fsBold);
            flag("FontUnderline", fsUnderline);
            flag("FontStrikeOut", fsStrikeOut);
            flag("FontItalic", fsItalic);
        }
    } catch (...) {
        // As for SaveINI: what was read before the error stays.
    }
}

} // namespace textview
