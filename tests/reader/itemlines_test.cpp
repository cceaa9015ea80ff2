// The text's own line breaks make the lines, whatever a line is made of: a link, a missing
// character or a picture between two runs of text neither loses the break that ends the line
// before it nor gains a blank line from the break after it. Each text is laid out against the
// same text in plain characters: a link by its text, a reference by a character of a cell's
// width, a picture by a line of its own. Laid out with the exact made-up metrics
// (textview/fakemeasure.h), in which a cell 18 x 12 takes the room of a two-byte character and
// a picture 14 px tall that of a line of text.
#include "reader/readingbuild.h"

#include "platform/picture.h"
#include "reader/uqz.h"
#include "support/testsupport.h"
#include "textview/dvformat.h"
#include "textview/fakemeasure.h"

#include <gtest/gtest.h>

#include <QImage>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::ansi;

// A line as the reader sees it: where it stands and what it shows, a cell as 囗, a picture as P.
struct Line {
    int top;
    std::string text;
    bool operator==(const Line &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Line &l) {
    return os << "{top " << l.top << ", \"" << l.text << "\"}";
}

// A link item's text with the target its number leads to.
struct Jump {
    std::string text, target;
    bool operator==(const Jump &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Jump &j) {
    return os << "{\"" << j.text << "\" -> " << j.target << "}";
}

struct Laid {
    textview::TDVDocument doc;
    textview::TDVLayout layout;
    TDocBuildResult result;
    int height = 0;

    std::vector<Line> lines() const {
        std::vector<Line> out;
        for (const textview::TDrawLineInfo &d : layout.DrawLines) {
            if (d.StartsLine || out.empty()) out.push_back({d.Top, ""});
            const int kind = doc.Item(d.ItemIndex).StyleNumber;
            out.back().text += kind == textview::kindQz        ? ansi("囗")
                               : kind == textview::kindPicture ? std::string("P")
                                                               : std::string(d.Text(doc));
        }
        return out;
    }
    // Each link number's text, and where it leads; every link segment lies on its draw line.
    std::vector<Jump> jumps() const {
        std::map<int, Jump> byNumber;
        for (const textview::TJumpInfo &j : layout.Jumps) {
            const textview::TDrawLineInfo &d =
                layout.DrawLines[static_cast<size_t>(j.DrawLineIndex)];
            EXPECT_EQ(j.Left, d.Left);
            EXPECT_EQ(j.Top, d.Top);
            EXPECT_EQ(j.Width, d.Width);
            Jump &at = byNumber[j.JumpNumber];
            at.text += d.Text(doc);
            at.target = j.JumpNumber >= 0 && j.JumpNumber < static_cast<int>(result.Links.size())
                            ? result.Links[static_cast<size_t>(j.JumpNumber)]
                            : "(no target)";
        }
        std::vector<Jump> out;
        for (const auto &[number, jump] : byNumber)
            out.push_back(jump);
        EXPECT_EQ(out.size(), result.Links.size()) << "a target for every link number";
        return out;
    }
};

class ItemLines : public ::testing::Test {
protected:
    void SetUp() override {
        // A picture as tall as a line of text.
        QImage image(20, 14, QImage::Format_RGB32);
        image.fill(Qt::white);
        ASSERT_TRUE(image.save(QString::fromStdString(m_dir.file("p.png"))));
        m_store.Dir = std::string(LUMVEX_SOURCE_DIR) + "/data/sample/qz/";
        m_store.Load();
        ASSERT_NE(m_store.Find("U+20000"), nullptr);
    }

    void buildAndLay(Laid &l, const std::string &text, const std::string &find, int width,
                     bool fontRareChars, bool punctBreak) {
        textview::TDVStyle style;
        MakeReadingStyles(style);
        style.Width = 18;
        style.Height = 12;
        TDocBuildContext c;
        c.BodyStyle = style.Tag;
        c.FindText = find;
        c.Qz = &m_store;
        c.ImageDir = m_dir.path();
        c.FontRareChars = fontRareChars;
        l.result = BuildDocument(l.doc, text, c);
        tvtest::FakeMeasurer canvas;
        textview::TDVFormatter f(l.doc, style, canvas, l.layout);
        f.TextWidth = width;
        f.PunctBreak = punctBreak;
        l.height = f.FormatItems(0, 0);
        textview::AdjustJumpsCoords(l.layout);
    }

    testsupport::TempDir m_dir;
    FQzClass m_store;
};

// The pieces of a row's text.
std::string link(const std::string &text, const std::string &target) {
    return "<LINK file=" + target + ">" + text + "</LINK>";
}
const std::string R = "[U+20000]";
const std::string P = "<PIC>p.png</PIC>";

TEST_F(ItemLines, TheTextsLineBreaksMakeItsLines) {
    const struct {
        const char *fault;
        std::string text;  // with links, references and pictures (UTF-8, made CP936)
        std::string plain; // the same lines in plain characters
        std::string find;  // a find text hitting around the items
        std::vector<Jump> jumps;
        int width = 400;
    } rows[] = {
        {"a link at a line's end: no blank line after it, and a link after a break begins a line",
         "一" + link("二", "a") + "\r\n三四\r\n" + link("五", "b") + "六\r\n七",
         "一二\r\n三四\r\n五六\r\n七",
         "三",
         {{"二", "a"}, {"五", "b"}}},
        {"a link after a run that ends with a break does not join the line before",
         "一\r\n" + link("五", "b") + "六",
         "一\r\n五六",
         "一",
         {{"五", "b"}}},
        {"a link alone on a line",
         "一\r\n" + link("二", "a") + "\r\n三",
         "一\r\n二\r\n三",
         "三",
         {{"二", "a"}}},
        {"two links in a row at a line's start",
         "一\r\n" + link("二", "a") + link("三", "b") + "\r\n四",
         "一\r\n二三\r\n四",
         "四",
         {{"二", "a"}, {"三", "b"}}},
        {"a link followed by a blank line",
         "一" + link("二", "a") + "\r\n\r\n三",
         "一二\r\n\r\n三",
         "三",
         {{"二", "a"}}},
        {"a link after a blank line",
         "一\r\n\r\n" + link("二", "a") + "三",
         "一\r\n\r\n二三",
         "三",
         {{"二", "a"}}},
        {"a link whose text holds a line break gives each line its number",
         "一" + link("二\r\n三", "a") + "四",
         "一二\r\n三四",
         "四",
         {{"二", "a"}, {"三", "a"}}},
        {"a link whose text begins and ends with a line break",
         "一" + link("\r\n二\r\n", "a") + "三",
         "一\r\n二\r\n三",
         "一",
         {{"二", "a"}}},
        {"links at the text's start and end",
         link("一", "a") + "\r\n" + link("二", "b"),
         "一\r\n二",
         "",
         {{"一", "a"}, {"二", "b"}}},
        {"a lone CR before a link and a lone LF after it",
         "一\r" + link("二", "a") + "\n三",
         "一\r二\n三",
         "三",
         {{"二", "a"}}},
        {"a link that wraps",
         "一二" + link("三四五", "a") + "六\r\n七",
         "一二三四五六\r\n七",
         "六",
         {{"三四五", "a"}},
         60},
        {"a text that ends in blank lines after a link",
         "一" + link("二", "a") + "\r\n\r\n",
         "一二\r\n\r\n",
         "一",
         {{"二", "a"}}},

        {"a reference after a run that ends with a break begins a line",
         "一\r\n" + R + "六",
         "一\r\n囗六",
         "六",
         {}},
        {"a reference at a line's end: no blank line after it",
         "一" + R + "\r\n二",
         "一囗\r\n二",
         "二",
         {}},
        {"a reference alone on a line", "一\r\n" + R + "\r\n二", "一\r\n囗\r\n二", "一", {}},
        {"two references in a row", "一\r\n" + R + R + "\r\n二", "一\r\n囗囗\r\n二", "二", {}},
        {"a reference followed by a blank line",
         "一" + R + "\r\n\r\n二",
         "一囗\r\n\r\n二",
         "二",
         {}},
        {"a reference after a blank line", "一\r\n\r\n" + R + "二", "一\r\n\r\n囗二", "二", {}},
        {"a reference alone on the first line", R + "\r\n一", "囗\r\n一", "一", {}},
        {"a reference that wraps begins a line like a character",
         "一二" + R + "三",
         "一二囗三",
         "三",
         {},
         60},
        {"a reference and links",
         R + link("二", "a") + "\r\n" + link("三", "b") + R,
         "囗二\r\n三囗",
         "",
         {{"二", "a"}, {"三", "b"}}},

        {"a break after a picture adds no blank line",
         "一\r\n" + P + "\r\n二",
         "一\r\nP\r\n二",
         "二",
         {}},
        {"two breaks after a picture make one blank line",
         "一\r\n" + P + "\r\n\r\n二",
         "一\r\nP\r\n\r\n二",
         "二",
         {}},
        {"two breaks before a picture make one blank line",
         "一\r\n\r\n" + P + "\r\n二",
         "一\r\n\r\nP\r\n二",
         "一",
         {}},
        {"text after a picture on its line goes below it",
         "一\r\n" + P + "二",
         "一\r\nP\r\n二",
         "二",
         {}},
        {"a picture after text on its line goes below it",
         "一" + P + "\r\n二",
         "一\r\nP\r\n二",
         "一",
         {}},
        {"pictures on lines of their own stand one above the other",
         "一\r\n" + P + "\r\n" + P + "\r\n二",
         "一\r\nP\r\nP\r\n二",
         "二",
         {}},
        {"two pictures on one line share it",
         "一\r\n" + P + P + "\r\n二",
         "一\r\nPP\r\n二",
         "一",
         {}},
        {"a link and a reference on the lines after a picture",
         "一\r\n" + P + "\r\n" + link("二", "a") + "\r\n" + R + "三",
         "一\r\nP\r\n二\r\n囗三",
         "三",
         {{"二", "a"}}},
    };
    for (const bool fontRareChars : {true, false}) {
        for (const bool punctBreak : {true, false}) {
            for (const auto &row : rows) {
                for (const std::string &find : {std::string(), row.find}) {
                    SCOPED_TRACE(std::string(row.fault) +
                                 (find.empty() ? "" : ", with a find text") +
                                 (fontRareChars ? "" : ", cells from the store") +
                                 (punctBreak ? "" : ", breaking anywhere"));
                    Laid plain, items;
                    buildAndLay(plain, ansi(row.plain), "", row.width, fontRareChars, punctBreak);
                    buildAndLay(items, ansi(row.text), ansi(find), row.width, fontRareChars,
                                punctBreak);
                    EXPECT_EQ(items.lines(), plain.lines());
                    EXPECT_EQ(items.height, plain.height);
                    std::vector<Jump> jumps;
                    for (const Jump &j : row.jumps)
                        jumps.push_back({ansi(j.text), j.target});
                    EXPECT_EQ(items.jumps(), jumps);
                }
            }
        }
    }
}

} // namespace
