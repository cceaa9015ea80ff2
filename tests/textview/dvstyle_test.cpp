// The style component: the permanent styles, the settings-file form and its defaults.
#include "platform/inifile.h"
#include "support/testsupport.h"
#include "textview/dvcursor.h"
#include "textview/dvstyle.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace textview;

namespace {

TEST(DVStyle, OnlyStylesAfterTheSixthCanBeDeleted) {
    TDVStyle s;
    // The new style takes index 6, right after the permanent styles 0 to 5.
    EXPECT_EQ(s.AddTextStyle(), 6);
    // Deleting a permanent style or an index outside the list is silently ignored, so the count is
    // still 7 after these four calls.
    s.DeleteTextStyle(5);
    s.DeleteTextStyle(3);
    s.DeleteTextStyle(7); // no such style
    s.DeleteTextStyle(-1);
    EXPECT_EQ(s.TextStyles.Count(), 7);
    s.DeleteTextStyle(6);
    EXPECT_EQ(s.TextStyles.Count(), 6);
}

TEST(DVStyle, SaveAndLoadThroughTheSettingsFile) {
    testsupport::TempDir dir;
    const std::string file = dir.file("lumvex.ini");
    TDVStyle s;
    s.AddTextStyle();
    s.GetTextStyle(6).FontName = testsupport::ansi("宋体");
    s.GetTextStyle(6).Size = 14;
    // Two flags are combined so that the round trip shows each one is stored under its own key.
    s.GetTextStyle(6).Style = fsItalic | fsStrikeOut;
    s.GetTextStyle(6).CharSet = GB2312_CHARSET;
    s.HoverColor = clBlue;
    s.SaveINI(file, "DocView");

    // The file is read back with IniFile rather than LoadINI, so a mistake made alike in saving
    // and loading would still show.
    platform::IniFile ini(file);
    ini.load();
    // A system colour has the top bit set, so as a signed number it is negative: 0x80000005 is
    // -2147483648 + 5. The selected text colour below is 0x8000000E, which is -2147483648 + 14.
    EXPECT_EQ(ini.readString("DocView", "Color", ""), "-2147483643")
        << "system colours as signed decimal integers";
    EXPECT_EQ(ini.readString("DocView", "SelTextColor", ""), "-2147483634");
    EXPECT_EQ(ini.readString("DocView", "FontsCount", ""), "7");
    // Style 1 was not touched, so its bold flag comes from the built-in defaults.
    EXPECT_EQ(ini.readString("DocView", "FontBold1", ""), "Yes");
    EXPECT_EQ(ini.readString("DocView", "FontItalic6", ""), "Yes");

    TDVStyle back;
    back.LoadINI(file, "DocView");
    // The loop below reads indices up to 6, so a wrong count has to end the test here.
    ASSERT_EQ(back.TextStyles.Count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(back.GetTextStyle(i), s.GetTextStyle(i)) << i;
    EXPECT_EQ(back.HoverColor, clBlue);
    EXPECT_EQ(back.Color, clWindow);

    // Saving again erases the section first: a shorter list leaves no stale keys.
    back.DeleteTextStyle(6);
    back.SaveINI(file, "DocView");
    // The same object loads again, so the key can only be gone if load also drops what it read the
    // first time.
    ini.load();
    EXPECT_FALSE(ini.hasKey("DocView", "FontName6"));
}

TEST(DVStyle, LoadDefaultsAndCounts) {
    testsupport::TempDir dir;
    // Each row is the body of section S; style0 is the set of flags expected for style 0 after
    // loading.
    const struct {
        const char *name;
        std::string section;
        int count;
        uint8_t style0;
    } rows[] = {
        {"a missing section gives the defaults", "", 6, 0},
        {"a count below six counts as six", "FontsCount=3\n", 6, 0},
        {"a corrupt huge count is bounded", "FontsCount=2000000000\n", 4096, 0},
        {"Yes in small letters is not Yes", "FontBold0=yes\nFontItalic0=Yes\n", 6, fsItalic},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = dir.write("s.ini", "[S]\n" + row.section);
        TDVStyle s;
        // Ten styles stand before the load, so the rows with six must shrink the list and the row
        // with 4096 must grow it.
        for (int i = 0; i < 4; ++i)
            s.AddTextStyle(); // more than stored: trimmed from the end
        // These two values differ from the defaults, so a load that merely skipped missing keys
        // would leave them behind and fail.
        s.GetTextStyle(2).Size = 33;
        s.Color = clBlue;
        s.LoadINI(file, "S");
        EXPECT_EQ(s.TextStyles.Count(), row.count);
        EXPECT_EQ(s.GetTextStyle(0).Style, row.style0);
        EXPECT_EQ(s.GetTextStyle(2).Size, 10) << "every stored style is read, defaults included";
        // A fresh style 1 is bold, as the saved FontBold1 above shows, yet loading without that
        // key clears the flag rather than keeping the default.
        EXPECT_EQ(s.GetTextStyle(1).Style, 0) << "a missing key means the flag is off";
        EXPECT_EQ(s.Color, clWindow);
        EXPECT_EQ(s.JumpCursor, 101);
    }
    TDVStyle s;
    // Neither the directory nor the file exists; loading then behaves as for an empty section.
    s.LoadINI(dir.file("missing/none.ini"), "S");
    EXPECT_EQ(s.TextStyles.Count(), 6);
}

TEST(DVStyle, SystemColoursMapToThePalette) {
    QPalette pal;
    // All the components differ, so a mixed-up role or a swapped channel would show.
    pal.setColor(QPalette::Base, QColor(1, 2, 3));
    pal.setColor(QPalette::Highlight, QColor(4, 5, 6));
    EXPECT_EQ(colorToQColor(clWindow, pal), QColor(1, 2, 3));
    EXPECT_EQ(colorToQColor(clHighlight, pal), QColor(4, 5, 6));
    EXPECT_EQ(colorToQColor(clBlue, pal), QColor(0, 0, 255)) << "red is the lowest byte";
    EXPECT_EQ(colorToQColor(clNone, pal).alpha(), 0);
}

TEST(DVStyle, JumpCursorIsAHandWithTheFingertipHotSpot) {
    // 101 is the id that JumpCursor has by default.
    const QCursor c = cursorForId(101);
    EXPECT_EQ(c.hotSpot(), QPoint(6, 0));
    const QImage img = c.pixmap().toImage();
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(qAlpha(img.pixel(6, 0)), 0) << "the hot spot lies on the fingertip";
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(cursorForId(crIBeam).shape(), Qt::IBeamCursor);
}

// WCAG's contrast, worked out here rather than taken from the code under test.
double contrast(QColor a, QColor b) {
    const auto lum = [](QColor c) {
        // Undoes the sRGB curve for one channel, since luminance is a weighted sum of linear light
        // and not of the stored values.
        const auto lin = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
    };
    const double x = lum(a), y = lum(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black on
    // white gives 1.05 / 0.05 = 21, and equal colours give 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Hits and links read whatever the reading background: on a dark one the find and link styles'
// dark colours give way to light ones; on a light page, and under a picture, they stay.
TEST(DVStyle, FindAndLinkColoursReadOnTheBackground) {
    QPalette pal;
    // The default page colour clWindow is looked up in the palette, so Base is fixed to white to
    // keep that row independent of the desktop theme.
    pal.setColor(QPalette::Active, QPalette::Base, Qt::white);
    // The lowest byte is red, so night is RGB 30, 32, 36 and sepia is RGB 244, 236, 216.
    constexpr TColor night = 30 | 32 << 8 | 36 << 16, sepia = 244 | 236 << 8 | 216 << 16;
    const struct {
        const char *fault;
        TColor background;
        bool picture;
        bool ownColours;
    } rows[] = {
        {"night: dark red and green would not read", night, false, false},
        {"a mid grey darker than the light variants need: lightened further",
         110 | 110 << 8 | 110 << 16, false, false},
        {"the default page keeps today's colours", clWindow, false, true},
        {"white keeps them", clWhite, false, true},
        {"sepia keeps them", sepia, false, true},
        {"a picture background keeps them whatever the colour", night, true, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.fault);
        TDVStyle style;
        style.Color = row.background;
        const QColor back = colorToQColor(row.background, pal);
        // Style 3 is for find hits, 4 and 5 are the link styles.
        for (const int n : {3, 4, 5}) {
            const TColor got = TextColorOn(style, n, pal, row.picture);
            if (row.ownColours) {
                EXPECT_EQ(got, style.GetTextStyle(n).Color) << "style " << n;
            } else {
                // 4.5 is the WCAG AA minimum for text of normal size. Only the ratio is checked
                // here, so the exact replacement may differ between backgrounds.
                EXPECT_GE(contrast(colorToQColor(got, pal), back), 4.5) << "style " << n;
                EXPECT_NE(got, style.GetTextStyle(n).Color) << "style " << n;
            }
        }
        EXPECT_EQ(TextColorOn(style, 0, pal, row.picture), style.GetTextStyle(0).Color)
            << "the body text is the reader's own choice";
    }
    TDVStyle style;
    style.Color = night;
    // TColor keeps blue in the high byte, so the constant reads backwards from the web notation:
    // FF is the red at the low end.
    EXPECT_EQ(TextColorOn(style, 3, pal, false), 0x808AFF) << "#FF8A80 for hits at night";
    EXPECT_EQ(TextColorOn(style, 4, pal, false), 0x80D880) << "#80D880 for links at night";
    // White already passes on the night colour, so a replacement is made only where the style's
    // own colour fails, not on every dark page.
    style.GetTextStyle(4).Color = clWhite;
    EXPECT_EQ(TextColorOn(style, 4, pal, false), clWhite) << "a colour that reads stays";
}

} // namespace
