// The style component: the permanent styles, the settings-file form and its defaults.
#include "platform/inifile.h"
#include "support/testsupport.h"
#include "textview/dvcursor.h"
#include "textview/dvstyle.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

using namespace textview;

namespace {

TEST(DVStyle, OnlyStylesAfterTheSixthCanBeDeleted) {
    TDVStyle s;
    EXPECT_EQ(s.AddTextStyle(), 6);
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
    s.GetTextStyle(6).Style = fsItalic | fsStrikeOut;
    s.GetTextStyle(6).CharSet = GB2312_CHARSET;
    s.HoverColor = clBlue;
    s.SaveINI(file, "DocView");

    platform::IniFile ini(file);
    ini.load();
    EXPECT_EQ(ini.readString("DocView", "Color", ""), "-2147483643")
        << "system colours as signed decimal integers";
    EXPECT_EQ(ini.readString("DocView", "SelTextColor", ""), "-2147483634");
    EXPECT_EQ(ini.readString("DocView", "FontsCount", ""), "7");
    EXPECT_EQ(ini.readString("DocView", "FontBold1", ""), "Yes");
    EXPECT_EQ(ini.readString("DocView", "FontItalic6", ""), "Yes");

    TDVStyle back;
    back.LoadINI(file, "DocView");
    ASSERT_EQ(back.TextStyles.Count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(back.GetTextStyle(i), s.GetTextStyle(i)) << i;
    EXPECT_EQ(back.HoverColor, clBlue);
    EXPECT_EQ(back.Color, clWindow);

    // Saving again erases the section first: a shorter list leaves no stale keys.
    back.DeleteTextStyle(6);
    back.SaveINI(file, "DocView");
    ini.load();
    EXPECT_FALSE(ini.hasKey("DocView", "FontName6"));
}

TEST(DVStyle, LoadDefaultsAndCounts) {
    testsupport::TempDir dir;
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
        for (int i = 0; i < 4; ++i)
            s.AddTextStyle(); // more than stored: trimmed from the end
        s.GetTextStyle(2).Size = 33;
        s.Color = clBlue;
        s.LoadINI(file, "S");
        EXPECT_EQ(s.TextStyles.Count(), row.count);
        EXPECT_EQ(s.GetTextStyle(0).Style, row.style0);
        EXPECT_EQ(s.GetTextStyle(2).Size, 10) << "every stored style is read, defaults included";
        EXPECT_EQ(s.GetTextStyle(1).Style, 0) << "a missing key means the flag is off";
        EXPECT_EQ(s.Color, clWindow);
        EXPECT_EQ(s.JumpCursor, 101);
    }
    TDVStyle s;
    s.LoadINI(dir.file("missing/none.ini"), "S");
    EXPECT_EQ(s.TextStyles.Count(), 6);
}

TEST(DVStyle, SystemColoursMapToThePalette) {
    QPalette pal;
    pal.setColor(QPalette::Base, QColor(1, 2, 3));
    pal.setColor(QPalette::Highlight, QColor(4, 5, 6));
    EXPECT_EQ(colorToQColor(clWindow, pal), QColor(1, 2, 3));
    EXPECT_EQ(colorToQColor(clHighlight, pal), QColor(4, 5, 6));
    EXPECT_EQ(colorToQColor(clBlue, pal), QColor(0, 0, 255)) << "red is the lowest byte";
    EXPECT_EQ(colorToQColor(clNone, pal).alpha(), 0);
}

TEST(DVStyle, JumpCursorIsAHandWithTheFingertipHotSpot) {
    const QCursor c = cursorForId(101);
    EXPECT_EQ(c.hotSpot(), QPoint(6, 0));
    const QImage img = c.pixmap().toImage();
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(qAlpha(img.pixel(6, 0)), 0) << "the hot spot lies on the fingertip";
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(cursorForId(crIBeam).shape(), Qt::IBeamCursor);
}

} // namespace
