// The document build: text runs, find-text highlighting, missing characters, pictures, links.
#include "rvfixture.h"

#include "platform/picture.h"
#include "reader/readingbuild.h"

#include <gtest/gtest.h>

#include <QImage>

using rvtest::Item;
using testsupport::ansi;

namespace {

// The view, its style and the build result stay together, because the items in the view refer to
// the style by number and to pictures that the result owns.
struct Built {
    textview::TDocView view;
    textview::TDVStyle style;
    TDocBuildResult result;
    std::vector<std::string> messages;
};

// Builds text into a fresh view with body style 6 and no store unless given.
std::unique_ptr<Built> build(const std::string &text, TDocBuildContext c = {}) {
    // Made on the heap so that the addresses handed out below, of the style to the view and of the
    // object to the callback, stay valid after the return.
    auto b = std::make_unique<Built>();
    MakeReadingStyles(b->style);
    b->view.SetStyle(&b->style);
    // MakeReadingStyles leaves the number of the body style in Tag, so it has to run first.
    c.BodyStyle = b->style.Tag;
    Built *raw = b.get();
    // Replaces any callback in the context that was passed in; messages are collected for the
    // tests to compare.
    c.OnMessage = [raw](const std::string &m) { raw->messages.push_back(m); };
    // The result must be kept: dropping it would destroy pictures that items in the document still
    // point to.
    b->result = BuildDocument(b->view.Document(), text, c);
    return b;
}

constexpr int B = 6; // the body style MakeReadingStyles appends
constexpr int Q = textview::kindQz;

TEST(DocumentBuild, RunsReferencesAndHighlighting) {
    rvtest::Reading r; // only for its store
    r.withStore();
    struct Row {
        const char *fault;
        std::string text, find;
        bool store;
        std::vector<Item> want;
    };
    const std::string trailX = std::string("\x81", 1) + "X"; // a character whose second byte is X
    // With "X" as find text, "aXbX" is cut into a, X, b, X, with style 3 on each match. In the row
    // with the lead byte 0x81, the X at byte 1 belongs to a double-byte character and stays in the
    // body run, and the X at byte 2 matches. A fallback is treated in two ways: the brackets of an
    // unknown reference are searched like text, while the name of a stored entry that fails to
    // decode is left whole even when it equals the find text.
    const Row rows[] = {
        {"a stored reference becomes a missing-character item between its neighbours",
         "A[X]B",
         "",
         true,
         {{B, "A"}, {Q, "[X]"}, {B, "B"}}},
        {"an unknown reference stays as its bracketed text, three runs",
         "A[X]B",
         "",
         false,
         {{B, "A"}, {B, "[X]"}, {B, "B"}}},
        {"an entry whose picture does not decode shows its name, never highlighted",
         "A[BAD]",
         "BAD",
         true,
         {{B, "A"}, {B, "[BAD]"}}},
        {"the find text cuts a run at every occurrence",
         "aXbX",
         "X",
         false,
         {{B, "a"}, {3, "X"}, {B, "b"}, {3, "X"}}},
        {"a match starting on a second byte is passed over",
         trailX + "X",
         "X",
         false,
         {{B, trailX}, {3, "X"}}},
        {"a bracketed fallback is highlighted like any text",
         "[X]",
         "X",
         false,
         {{B, "["}, {3, "X"}, {B, "]"}}},
        {"the find text is not looked for inside a link",
         "<LINK file=a.txt>X</LINK>",
         "X",
         false,
         {{4, "X"}}},
        {"an element of another name adds nothing",
         "a<NOTE>hidden</NOTE>b",
         "",
         false,
         {{B, "a"}, {B, "b"}}},
    };
    for (const Row &row : rows) {
        TDocBuildContext c;
        c.FindText = row.find;
        // Without a store each reference is unknown, which is how the same text "A[X]B" gives two
        // different results in the first two rows.
        c.Qz = row.store ? &r.qz : nullptr;
        auto b = build(row.text, c);
        EXPECT_EQ(rvtest::itemsOf(b->view), row.want) << row.fault;
        size_t pictures = 0;
        for (const auto &it : b->view.Items())
            if (it.StyleNumber == Q) {
                ++pictures;
                // Asserted, not just expected, because the next line reads through the pointer.
                ASSERT_NE(it.Payload.Picture, nullptr) << row.fault;
                EXPECT_TRUE(it.Payload.Picture->transparent()) << row.fault;
            }
        // Rows without a missing-character item must own no picture at all, so the entry that
        // fails to decode may not leave one behind.
        EXPECT_EQ(b->result.Pictures.size(), pictures) << "the caller owns every picture shown";
    }
}

TEST(DocumentBuild, Pictures) {
    testsupport::TempDir d;
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(Qt::red);
    // The small .keep files are there to create their folders; QImage::save does not create a
    // missing folder.
    d.write("first/.keep", "");
    d.write("coll/images/.keep", "");
    ASSERT_TRUE(img.save(QString::fromStdString(d.file("first/p.png"))));
    ASSERT_TRUE(img.save(QString::fromStdString(d.file("coll/images/q.png"))));
    ASSERT_TRUE(img.save(QString::fromStdString(d.file("outside.png"))));
    // Writing a file below it makes folder.png a directory, so the name exists on disk but cannot
    // be read as an image.
    d.write("coll/images/folder.png/.keep", "");
    d.write("coll/images/broken.png", "not a png");

    struct Row {
        const char *fault;
        std::string name;
        bool shown;
    };
    // "../../outside.png" is found by way of the second folder: two steps up from coll/images/ is
    // the root of the temporary folder, where the file was saved. From first/ the same steps would
    // lead out of it.
    const Row rows[] = {
        {"a picture in the collection's folder is shown", "p.png", true},
        {"a picture only in the second folder is found there", "q.png", true},
        {"a picture reached through .. is a file like any other", "../../outside.png", true},
        {"a name in neither folder gives the message and the text", "none.png", false},
        {"a name that is a folder is no picture", "folder.png", false},
        {"damaged data are no picture", "broken.png", false},
    };
    for (const Row &row : rows) {
        TDocBuildContext c;
        // The two folders are used differently: a name is joined directly to ImageDir, but is
        // looked for in images/ below SecondDir.
        c.ImageDir = d.file("first/");
        c.SecondDir = d.file("coll/");
        auto b = build("<PIC>" + row.name + "</PIC>", c);
        if (row.shown) {
            // The count is asserted first, because the next line indexes the item.
            ASSERT_EQ(b->view.Items().size(), 1u) << row.fault;
            EXPECT_EQ(b->view.Items()[0].StyleNumber, textview::kindPicture) << row.fault;
            EXPECT_EQ(b->result.Pictures.size(), 1u) << row.fault;
            EXPECT_TRUE(b->messages.empty()) << row.fault;
        } else {
            // A picture that cannot be shown leaves visible text in body style, such as
            // "[PIC:none.png]", so the reader still sees that something belongs there.
            EXPECT_EQ(rvtest::itemsOf(b->view), (std::vector<Item>{{B, "[PIC:" + row.name + "]"}}))
                << row.fault;
            // The message names the second candidate, whichever candidate was tried.
            EXPECT_EQ(b->messages, std::vector<std::string>{"Open Picture Error:" +
                                                            d.file("coll/images/") + row.name})
                << row.fault;
            EXPECT_TRUE(b->result.Pictures.empty()) << row.fault;
        }
    }
}

// The target every jump number leads to, after formatting.
std::vector<std::pair<std::string, std::string>> jumpTargets(Built &b) {
    // Jumps are read from the finished layout, so the measurer and the size are set before Format
    // and Format runs before Jumps.
    b.view.SetMeasurer(std::make_unique<tvtest::FakeMeasurer>());
    b.view.resize(400, 300);
    b.view.Format();
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &j : b.view.Jumps()) {
        const size_t n = static_cast<size_t>(j.JumpNumber - b.view.FirstJumpNo);
        out.emplace_back(std::string(j.Text(b.view.Document())),
                         n < b.result.Links.size() ? b.result.Links[n] : "<none>");
    }
    return out;
}

// The view knows links by number and the build result holds their targets, so the two must stay in
// step. Both are compared through the text the reader would click.
TEST(DocumentBuild, LinksKeepTheirTargetByJumpNumber) {
    struct Row {
        const char *fault;
        std::string text;
        std::vector<std::pair<std::string, std::string>> want; // link text, target
    };
    // A link without a target that used up a number but added nothing to Links would shift the
    // ones after it: "two" would then look up index 1 of a one-entry list. A link over two lines
    // appears as two jumps with the same target, and one that ends in a line break must not add a
    // jump for the empty rest.
    const Row rows[] = {
        {"the second of two links opens its own target",
         "<LINK file=a.txt>one</LINK> <LINK file=b.txt>two</LINK>",
         {{"one", "a.txt"}, {"two", "b.txt"}}},
        {"a link without a file attribute is text and takes no number",
         "<LINK>plain</LINK><LINK file=b.txt>two</LINK>",
         {{"two", "b.txt"}}},
        {"a link with an empty file attribute is text too",
         "<LINK file=>plain</LINK><LINK file=b.txt>two</LINK>",
         {{"two", "b.txt"}}},
        {"every line of a multi-line link opens it, and later links keep theirs",
         "<LINK file=m.txt>up\r\ndown</LINK> <LINK file=n.txt>next</LINK>",
         {{"up", "m.txt"}, {"down", "m.txt"}, {"next", "n.txt"}}},
        {"a link ending in a line break numbers only its text",
         "<LINK file=m.txt>up\r\n</LINK><LINK file=n.txt>next</LINK>",
         {{"up", "m.txt"}, {"next", "n.txt"}}},
    };
    for (const Row &row : rows) {
        auto b = build(row.text);
        EXPECT_EQ(jumpTargets(*b), row.want) << row.fault;
    }
}

TEST(DocumentBuild, TheDocumentHoldsTheTextOnce) {
    // Runs, an unknown reference and a link are all ranges of the adopted text; only the
    // placeholder of a picture that does not load is made up.
    const std::string text =
        std::string(100, 'x') + "[X]y\r\n<LINK file=a.txt>go</LINK>" + "<PIC>none.png</PIC>";
    // Built with neither store nor picture folders, so the reference stays text and the picture is
    // sure to fall back to its placeholder.
    auto b = build(text);
    // This is a view into the document's own buffer, valid while the document is alive and
    // unchanged.
    const std::string_view buffer = b->view.Document().Buffer();
    EXPECT_EQ(buffer.substr(0, text.size()), text);
    // The source text is 151 bytes long, markup and line break included. Comparing the whole
    // remainder proves that the placeholder is the one thing added after it.
    EXPECT_EQ(buffer.substr(text.size()), "[PIC:none.png]");
    EXPECT_EQ(rvtest::itemsOf(b->view), (std::vector<Item>{{B, std::string(100, 'x')},
                                                           {B, "[X]"},
                                                           {B, "y"},
                                                           {kLinkStyle, "go"},
                                                           {B, "[PIC:none.png]"}}));
}

// Carries each input through build and layout and asks just that something is left to show, not
// what it looks like.
TEST(DocumentBuild, BadInputStillBuilds) {
    struct Row {
        const char *fault;
        std::string text;
    };
    // The bracket row makes each new bracket restart the reference, 20000 times over. The binary
    // row gives its length of 10 because it starts with a NUL.
    const Row rows[] = {
        {"thousands of unclosed brackets", std::string(20000, '[') + "tail"},
        {"an unclosed element", "<LINK file=a.txt>never closed"},
        {"one enormous line", std::string(2000000, 'x')},
        {"binary bytes", std::string("\x00\x01\xff\xfe\x80<[>]\x1a", 10)},
    };
    for (const Row &row : rows) {
        auto b = build(row.text);
        // Markup that is never closed has to come out as plain text, so even the unclosed link
        // must leave an item.
        EXPECT_FALSE(b->view.Items().empty()) << row.fault;
        b->view.SetMeasurer(std::make_unique<tvtest::FakeMeasurer>());
        b->view.resize(400, 300);
        b->view.Format();
        EXPECT_FALSE(b->view.DrawLines().empty()) << row.fault;
    }
}

TEST(ReadingStyles, TheMainWindowsStylesAndTheReadingFont) {
    textview::TDVStyle s;
    MakeReadingStyles(s);
    // Asserted first because the checks below index styles 0 to 6; the body style is the last of
    // them.
    ASSERT_EQ(s.TextStyles.Count(), 7);
    EXPECT_EQ(s.Tag, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s.GetTextStyle(i).CharSet, textview::GB2312_CHARSET) << i;
    // A copy, not a reference, so it keeps the link style as it was before the font is applied.
    const textview::TFontInfo link = s.GetTextStyle(4);

    // Italic is set beforehand so that the later check can tell adding bold from replacing the
    // style.
    s.GetTextStyle(6).Style = textview::fsItalic;
    TReadingFont f;
    f.Name = ansi("宋体");
    f.Size = 14;
    f.Color = 0x123456;
    f.Style = textview::fsBold;
    ApplyReadingFont(s, f);
    const auto &body = s.GetTextStyle(6);
    EXPECT_EQ(body.FontName, f.Name);
    EXPECT_EQ(body.Size, 14);
    EXPECT_EQ(body.Color, 0x123456);
    EXPECT_EQ(body.Style, textview::fsBold | textview::fsItalic) << "style bits are only added";
    // Highlighted text and links take over the name and size of the reading font, so they fit into
    // the body text around them, while the link keeps its own colour and underline.
    for (int n : {3, 4}) {
        EXPECT_EQ(s.GetTextStyle(n).FontName, f.Name) << n;
        EXPECT_EQ(s.GetTextStyle(n).Size, 14) << n;
    }
    EXPECT_EQ(s.GetTextStyle(4).Color, link.Color) << "link colour stays";
    EXPECT_EQ(s.GetTextStyle(4).Style, link.Style) << "link underline stays";
    EXPECT_GT(s.Width, 0);
    EXPECT_GT(s.Height, 0);

    // A larger font gives a larger cell.
    const int w14 = s.Width, h14 = s.Height;
    f.Size = 28;
    // Applying a font again must compute the cell anew from the new size and not keep the one from
    // size 14.
    ApplyReadingFont(s, f);
    EXPECT_GT(s.Width, w14);
    EXPECT_GT(s.Height, h14);
}

} // namespace
