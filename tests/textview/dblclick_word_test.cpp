// A double click selects the word under it: Han runs up to punctuation, ASCII letters and digits,
// across wrapped lines and joined items, never across a line break. Exact metrics (viewfixture.h):
// a byte 10 px, a two-byte character 20 px, text from x = 5.
#include "viewfixture.h"

#include "platform/codepage.h"
#include "support/testsupport.h"

#include <string>

using namespace textview;
using testsupport::ansi;
using tvtest::ShownView;

namespace {

// Item 0: 如是我闻，一时佛在abc12.def | 1: 大乘 on a new line | 2: 经 (highlighted) joining |
// 3: 典 joining | 4: 甲 on a new line | 5: missing character QZ1 joining | 6: 乙 joining |
// 7: 后 on a new line | 8: thirty Han characters, wrapped at this width.
struct WordDoc : ShownView {
    std::string longRun;
    WordDoc() : ShownView(400, 300) {
        view.SelectWordOnDblClick = true;
        view.AddFromNewLine(ansi("如是我闻，一时佛在abc12.def"), 0);
        view.AddFromNewLine(ansi("大乘"), 0);
        view.Add(ansi("经"), 3);
        view.Add(ansi("典"), 0);
        view.AddFromNewLine(ansi("甲"), 0);
        view.AddQz("QZ1", nullptr);
        view.Add(ansi("乙"), 0);
        view.AddFromNewLine(ansi("后"), 0);
        for (int i = 0; i < 30; ++i)
            longRun += "佛";
        view.AddFromNewLine(ansi(longRun), 0);
        view.Format();
    }
    // Double-clicks draw line `line` at x and gives the selected text as UTF-8.
    std::string dclick(int line, int x) {
        const QPoint at(x, centreOf(line).y());
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        // The release of the second press must leave the word as it is.
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return platform::toQString(view.GetSelText()).toStdString();
    }
};

TEST(DoubleClickWord, SelectsTheWordUnderThePoint) {
    WordDoc d;
    const int first = d.drawLineOf(0), joined = d.drawLineOf(1), rare = d.drawLineOf(4);
    const int wrapped = d.drawLineOf(8);
    ASSERT_GE(wrapped, 0);
    ASSERT_GT(d.view.DrawLines().size(), static_cast<size_t>(wrapped) + 1)
        << "the long run is wrapped";
    const struct {
        const char *fault;
        int line, x;
        std::string want;
    } rows[] = {
        {"a Han run ends at the full-width comma", first, 45, "如是我闻"},
        {"a click on the second byte of a character is that character", first, 20, "如是我闻"},
        {"a Han run after the comma ends at ASCII letters", first, 125, "一时佛在"},
        {"ASCII letters and digits are one word", first, 195, "abc12"},
        {"an ASCII delimiter ends it", first, 255, "def"},
        {"punctuation is no word", first, 95, ""},
        {"a highlighted occurrence inside the run belongs to it, the line break ends it", joined,
         25, "大乘经典"},
        {"a missing character inside a run belongs to it", rare, 10, "甲QZ1乙"},
        {"a run the formatter wrapped is one word", wrapped, 30, d.longRun},
    };
    for (const auto &row : rows)
        EXPECT_EQ(d.dclick(row.line, row.x), row.want) << row.fault;
}

TEST(DoubleClickWord, TheReleaseKeepsTheWordAndSwitchedOffNothingIsSelected) {
    WordDoc d;
    int selected = 0;
    std::string reported;
    d.view.OnSelect = [&](TDocView *) { ++selected; };
    d.view.OnDVDblClick = [&](TDocView *, const std::string &word, int) { reported = word; };
    EXPECT_EQ(d.dclick(d.drawLineOf(0), 195), "abc12");
    EXPECT_EQ(selected, 1) << "a word selected tells as a drag does";
    EXPECT_FALSE(reported.empty()) << "the clicked word is still reported";

    d.view.SelectWordOnDblClick = false;
    EXPECT_EQ(d.dclick(d.drawLineOf(0), 45), "") << "off, a double click selects nothing";
}

} // namespace
