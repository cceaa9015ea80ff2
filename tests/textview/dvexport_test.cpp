// The HTML and plain-text writers, fed item lists built by hand: escaping, style markup, line
// rules, anchors, numbered pictures and their cache, link targets, and failures that must end
// the export with false without leaving stray files.
#include "platform/picture.h"
#include "support/testsupport.h"
#include "textview/dvexport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <stdexcept>

using namespace textview;
using testsupport::readFile;

namespace {

// An item with its text, as a document is built from them.
struct Entry {
    TLineInfo info;
    std::string text;
};

// A text item: the style number picks the text style, and joins says whether it continues the
// current line (true) or starts a paragraph of its own (false). The defaults give a plain,
// left-aligned paragraph in style 0.
Entry text(std::string t, int style = 0, bool joins = false, bool centred = false) {
    Entry e;
    e.text = std::move(t);
    e.info.StyleNumber = StyleCode(style);
    e.info.JoinsPrevious = joins;
    e.info.Centered = centred;
    return e;
}

// Item kinds travel in the same StyleNumber field as text styles, so an entry is either text in a
// style or an item of a kind. The payload stays as TLineInfo sets it; the builders below fill it
// in.
Entry kind(int k, bool joins = false) {
    Entry e;
    e.info.StyleNumber = StyleCode(k);
    e.info.JoinsPrevious = joins;
    return e;
}

// Only the pointer goes into the payload, so the test must keep the picture alive until its export
// is over. A null picture is a case of its own in the line break table.
Entry picture(platform::Picture *p, bool joins = false, bool centred = false) {
    Entry e = kind(kindPicture, joins);
    e.info.Centered = centred;
    e.info.Payload.Picture = p;
    return e;
}

// A missing character stands inside a line of text, so it is built as joined. Its text is the name
// the writers fall back on: alt text beside the picture in HTML, the plain name where there is no
// picture or no markup.
Entry qz(std::string name, platform::Picture *p) {
    Entry e = kind(kindQz, true);
    e.text = std::move(name);
    e.info.Payload.Picture = p;
    return e;
}

// The index is not checked against the list, which lets a test ask for an image that the list does
// not have.
Entry imageItem(int k, TDVImageList *list, int index, bool joins = true) {
    Entry e = kind(k, joins);
    e.info.Payload.ImageList = list;
    e.info.ImageIndex = index;
    return e;
}

// RGB32 has no transparency, so pixels read back from a saved bitmap can be compared with the fill
// colour directly.
QImage filled(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Files of a folder, sorted, temporary files included.
std::vector<std::string> filesIn(const std::string &folder) {
    // QDir::Hidden brings in dot files too, so a temporary file left behind under such a name
    // shows up in a comparison. Sorting by name lets the result be compared with a fixed list.
    std::vector<std::string> out;
    for (const QString &f :
         QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name))
        out.push_back(f.toStdString());
    return out;
}

// A test fills items, source() turns them into a document and joins it with the fixture's style
// and palette, and a TDVExporter writes it into the temporary folder, where body() or readFile()
// reads it back. Style and palette are passed by address, so changing them after source() still
// reaches the export, while items must be complete before it.
class Export : public ::testing::Test {
protected:
    Export() {
        // System colours resolve through this palette, so no test depends on the desktop's.
        palette.setColor(QPalette::Active, QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
        palette.setColor(QPalette::Active, QPalette::Text, QColor(0, 0, 0));
    }

    // A document of the entries, alive as long as the fixture.
    const TDVDocument *docOf(const std::vector<Entry> &entries) {
        // Each document sits behind its own unique_ptr, so its address holds when the vector grows
        // and sources made earlier keep a valid pointer.
        auto &doc = *m_docs.emplace_back(std::make_unique<TDVDocument>());
        for (const Entry &e : entries)
            doc.AddItem(e.info, e.text);
        return &doc;
    }
    // The document is built from items as they stand at this call; a later change to items needs a
    // new source.
    TDVExportSource source() {
        TDVExportSource s;
        s.Document = docOf(items);
        s.Style = &style;
        s.Palette = &palette;
        return s;
    }
    std::string html() { return dir().file("doc.html"); }
    // Title and picture prefix are fixed, so the tests can expect pictures named img1.bmp,
    // img2.bmp and so on beside doc.html.
    bool saveHtml(TDVExportSource s, unsigned options = 0) {
        TDVExporter w(std::move(s));
        return w.SaveHTML(html(), "T", "img", options);
    }
    bool saveHtml() { return saveHtml(source()); }
    // What the items turned into: the file between the style-0 font line and the closing one.
    std::string body() {
        // The opening marker needs style 0 in Arial with no bold or italic, since such tags would
        // come between the font tag and the line break. A test that changes style 0 that way has
        // to read the whole file instead.
        const std::string all = readFile(html());
        const std::string open = "face=\"Arial\">\r\n";
        const size_t from = all.find(open);
        const size_t to = all.rfind("\r\n</FONT>\r\n</BODY></HTML>\r\n");
        // The last test keeps the length passed to substr from wrapping round when the two markers
        // overlap. On any mismatch the whole file is returned behind a prefix, so the failed
        // comparison prints what was really written.
        if (from == std::string::npos || to == std::string::npos || to < from + open.size())
            return "<malformed>" + all;
        return all.substr(from + open.size(), to - from - open.size());
    }
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a string.
    std::string saveText(int width) {
        TDVExporter w(source());
        EXPECT_TRUE(w.SaveText(dir().file("doc.txt"), width));
        return readFile(dir().file("doc.txt"));
    }

    // A new folder for the next row of a table, so its pictures are numbered from 1 again.
    void freshFolder() { m_dir = std::make_unique<testsupport::TempDir>(); }
    const testsupport::TempDir &dir() const { return *m_dir; }

    // Picture numbers depend on which files the folder already holds, so a table whose rows expect
    // img1.bmp has to replace the folder between rows.
    std::unique_ptr<testsupport::TempDir> m_dir = std::make_unique<testsupport::TempDir>();
    TDVStyle style;
    QPalette palette;
    std::vector<Entry> items;
    std::vector<std::unique_ptr<TDVDocument>> m_docs;
};

// The first item gets no font tag of its own because the frame's tag already describes style 0.
// The joined second item opens its own tag inside that frame, with bold as the only style mark
// that differs.
TEST_F(Export, WholeFileOfStyleZeroTextThenBoldBlueStyleOne) {
    // Style 1 is bold, clBlue, Arial 10; style 0 plain. Catches the frame, the size mapping,
    // red-lowest colour order and tags relative to style 0.
    items = {text("a<b & c"), text("Bold", 1, true)};
    ASSERT_TRUE(saveHtml());
    EXPECT_EQ(readFile(html()), "<HTML><HEAD><TITLE>T</TITLE></HEAD>\r\n"
                                "<BODY bgcolor=\"#FFFFFF\"\r\n"
                                "      leftmargin=5>\r\n"
                                "<FONT size=2 color=\"#000000\" face=\"Arial\">\r\n"
                                "a&ltb &amp c"
                                "<FONT size=2 color=\"#0000FF\" face=\"Arial\"><B>Bold</B></FONT>"
                                "\r\n"
                                "</FONT>\r\n"
                                "</BODY></HTML>\r\n");
}

// Style 0 is bold and italic, the new style italic and struck out. Italic is common to both and
// stays open; bold is closed before the text and opened again after it, and only the strike-out is
// wrapped round the x. Sizes 12 and 25 come out as 3 and 7.
TEST_F(Export, StylesOpenAndCloseRelativeToStyleZero) {
    style.GetTextStyle(0).Style = fsBold | fsItalic;
    style.GetTextStyle(0).Size = 12;
    const int n = style.AddTextStyle();
    TFontInfo &s6 = style.GetTextStyle(n);
    s6.FontName = "Song";
    s6.Size = 25;
    s6.Color = 0x0000FF; // red is the lowest byte
    s6.Style = fsItalic | fsStrikeOut;
    items = {text("x", n)};
    ASSERT_TRUE(saveHtml());
    const std::string all = readFile(html());
    EXPECT_NE(all.find("\r\n<FONT size=3 color=\"#000000\" face=\"Arial\"><B><I>\r\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("<FONT size=7 color=\"#FF0000\" face=\"Song\"></B><S>x</S><B></FONT>"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("\r\n</B></I></FONT>\r\n</BODY></HTML>\r\n"), std::string::npos) << all;
}

TEST_F(Export, FontSizesAndColours) {
    const struct {
        const char *name;
        int points;
        TColor color;
        // A fragment to look for rather than the whole tag. The space after a size ends the
        // number, so a longer number starting with the same digit would not match.
        const char *tag;
    } rows[] = {
        {"eight points and below is size 1", 8, clBlack, "size=1 color=\"#000000\""},
        {"nine points is size 2", 9, clBlack, "size=2 "},
        {"twelve points is size 3", 12, clBlack, "size=3 "},
        {"thirteen points is size 4", 13, clBlack, "size=4 "},
        {"eighteen points is size 5", 18, clBlack, "size=5 "},
        {"twenty-four points is size 6", 24, clBlack, "size=6 "},
        {"green keeps the middle byte", 10, clGreen, "color=\"#008000\""},
        {"a system colour comes from the palette", 10, clWindowText, "color=\"#123456\""},
        {"no colour is written as white", 10, clNone, "color=\"#FFFFFF\""},
    };
    // The fixture's text colour is black, which a plain clBlack would also give. A colour found
    // nowhere else shows that clWindowText was looked up in the palette.
    palette.setColor(QPalette::Active, QPalette::Text, QColor(0x12, 0x34, 0x56));
    for (const auto &r : rows) {
        // Style 2 is varied rather than style 0, because style 0 text carries no font tag of its
        // own and body() relies on style 0 as it is.
        style.GetTextStyle(2).Size = r.points;
        style.GetTextStyle(2).Color = r.color;
        items = {text("x", 2)};
        ASSERT_TRUE(saveHtml()) << r.name;
        EXPECT_NE(body().find(r.tag), std::string::npos) << r.name << "\n" << body();
    }
}

// The page shows hits and links in the colours the painters draw them in on its background.
TEST_F(Export, HitsAndLinksInTheColoursOfThePainters) {
    // Red is the lowest byte, so this is red 30, green 32, blue 36, a nearly black page. The shift
    // binds tighter than the or, so no brackets are needed.
    style.Color = 30 | 32 << 8 | 36 << 16; // the night colour
    // Style 3 is the hit and style 4 the link. On the default page style 4 is written as #008000,
    // as the link tests below expect; on this dark page both must come out in lighter colours.
    items = {text("a", 3), text("b", 4)};
    ASSERT_TRUE(saveHtml());
    EXPECT_NE(body().find("color=\"#FF8A80\""), std::string::npos) << body();
    EXPECT_NE(body().find("color=\"#80D880\""), std::string::npos) << body();
    EXPECT_EQ(body().find("color=\"#800000\""), std::string::npos) << "no dark red on it";
}

// The rows turn on whether a paragraph is open when the next item starts one. Text opens it, so a
// second paragraph gets a BR; a rule or a centred line closes it, so the text after them gets
// none. A picture on a line of its own gets its BR regardless, and one without a graphic writes
// neither image nor break.
TEST_F(Export, LineBreakRulesBetweenItems) {
    platform::Picture pic(filled(2, 2, Qt::red));
    const struct {
        const char *name;
        std::vector<Entry> items;
        std::string body;
    } rows[] = {
        {"a second paragraph gets BR and a line break", {text("A"), text("B")}, "A<BR>\r\nB"},
        {"joined text gets neither", {text("A"), text("B", 0, true)}, "AB"},
        {"the first paragraph gets no BR", {text("A")}, "A"},
        {"a rule closes the paragraph",
         {text("A"), kind(kindBreak), text("B")},
         "A<HR noshade size=1>\r\nB"},
        {"a centred line is enclosed and leaves no paragraph open",
         {text("A"), text("C", 0, false, true), text("B")},
         "A<CENTER>C</CENTER>B"},
        {"a picture of its own line gets BR even with no paragraph open",
         {kind(kindBreak), picture(&pic)},
         "<HR noshade size=1>\r\n<BR>\r\n<IMG src=\"img1.bmp\">"},
        {"a joined picture follows the text",
         {text("A"), picture(&pic, true)},
         "A<IMG src=\"img1.bmp\">"},
        {"text after a picture gets BR",
         {picture(&pic, true), text("B")},
         "<IMG src=\"img1.bmp\"><BR>\r\nB"},
        {"a centred picture",
         {picture(&pic, false, true)},
         "<CENTER><IMG src=\"img1.bmp\"></CENTER>"},
        {"a picture without graphic writes nothing",
         {text("A"), picture(nullptr), text("B", 0, true)},
         "AB"},
        {"a style number that names no style is written as style 0", {text("x<", 40)}, "x&lt"},
    };
    for (const auto &r : rows) {
        // The rows with pictures all expect img1.bmp, which holds only in a folder without
        // pictures from an earlier row.
        freshFolder();
        items = r.items;
        ASSERT_TRUE(saveHtml()) << r.name;
        EXPECT_EQ(body(), r.body) << r.name;
    }
}

// The anchor is built from the running number alone; the text "sec" of the first check point does
// not appear. A check point also leaves the paragraph state as it was: A follows the first one
// without a BR, while B gets one because A's paragraph is still open after the second.
TEST_F(Export, CheckPointsAreNumberedFromZeroOnLinesOfTheirOwn) {
    Entry named = kind(kindCheckPoint);
    named.text = "sec";
    items = {named, text("A"), kind(kindCheckPoint), text("B")};
    ASSERT_TRUE(saveHtml());
    EXPECT_EQ(body(), "\r\n<A name=DocViewCheckPoint0></A>\r\n"
                      "A\r\n<A name=DocViewCheckPoint1></A>\r\n<BR>\r\nB");
}

TEST_F(Export, LinkIdsCountEveryLinkItemFromFirstJumpNo) {
    TDVImageList list{QSize(4, 4), {filled(4, 4, Qt::green)}};
    // Ids by item: "one" is 10, "plain" is no link and takes none, the hot spot is 11, the empty
    // text in style 5 is 12 although it has nothing to show, and "four" is 13.
    items = {text("one", 4), text("plain", 1, true), imageItem(kindHotSpot, &list, 0),
             text("", 5, true), text("four", 5, true)};
    std::vector<int> asked;
    TDVExportSource s = source();
    s.FirstJumpNo = 10;
    s.OnURLNeeded = [&](TDocView *, int id, std::string &url) {
        asked.push_back(id);
        // The url is left untouched for id 10, which must give the text without an anchor yet
        // still use up its number.
        if (id != 10) url = "u" + std::to_string(id) + ".htm";
    };
    ASSERT_TRUE(saveHtml(s));
    EXPECT_EQ(asked, (std::vector<int>{10, 11, 12, 13}));
    const std::string b = body();
    EXPECT_EQ(b.find("<A href=\"u10"), std::string::npos) << "an empty url writes no anchor";
    EXPECT_NE(b.find("<A href=\"u11.htm\"><IMG src=\"img1.bmp\"></A>"), std::string::npos) << b;
    EXPECT_NE(b.find("<A href=\"u13.htm\"><FONT size=2 color=\"#008000\" face=\"Arial\"><U>four</U>"
                     "</FONT></A>"),
              std::string::npos)
        << b;
}

TEST_F(Export, LinkIdsAdvanceWithoutTheEvent) {
    // With no event the ids still advance, so an export never writes anchors.
    items = {text("a", 4), text("b", 5)};
    ASSERT_TRUE(saveHtml());
    EXPECT_EQ(body().find("<A "), std::string::npos);
}

// The nesting from outside in is CENTER, anchor, font. As with any centred line, no BR is written
// between the open paragraph A and the CENTER tag.
TEST_F(Export, CentredLinkIsEnclosedInCenter) {
    items = {text("A"), text("go", 4, false, true)};
    TDVExportSource s = source();
    s.OnURLNeeded = [](TDocView *, int, std::string &url) { url = "t.htm"; };
    ASSERT_TRUE(saveHtml(s));
    EXPECT_EQ(body(),
              "A<CENTER><A href=\"t.htm\"><FONT size=2 color=\"#008000\" face=\"Arial\"><U>go"
              "</U></FONT></A></CENTER>");
}

TEST_F(Export, LinkTargetsStayInsideTheirAttribute) {
    // A target is the document's or its owner's text: a quote, a bracket or an ampersand in it
    // must neither end the attribute nor start markup.
    items = {text("go", 4)};
    TDVExportSource s = source();
    // One target with the four characters that matter inside a quoted attribute. Each becomes an
    // entity ending in a semicolon, while the space, the question mark and the equals signs pass
    // through unchanged.
    s.OnURLNeeded = [](TDocView *, int, std::string &url) { url = "a b.htm?x=1&y=\"2\"><script>"; };
    ASSERT_TRUE(saveHtml(s));
    EXPECT_EQ(body(), "<A href=\"a b.htm?x=1&amp;y=&quot;2&quot;&gt;&lt;script&gt;\"><FONT size=2 "
                      "color=\"#008000\" face=\"Arial\"><U>go</U></FONT></A>");
}

// The paths are made up, so the result has to come from the strings alone. In the row with dots
// the page reduces to /a/out/p.html and the file to /a/coll/t.txt, which is one step up and then
// down into coll. Slashes between folders stay as they are; other marks are encoded byte by byte,
// so a three-byte character becomes three percent groups.
TEST(RelativeFileHref, FromThePagesFolderPercentEncoded) {
    const struct {
        const char *fault;
        const char *page;
        const char *file;
        const char *href;
    } rows[] = {
        {"a file beside the page is its bare name", "/a/out/p.html", "/a/out/t.txt", "t.txt"},
        {"a file below it keeps its folders", "/a/out/p.html", "/a/out/sub/t.txt", "sub/t.txt"},
        {"a file elsewhere climbs from the page", "/a/out/p.html", "/a/coll/x/t.txt",
         "../coll/x/t.txt"},
        {"dots in the names are worked out, not counted", "/a/out/./x/../p.html",
         "/a/coll/./y/../t.txt", "../coll/t.txt"},
        {"names outside ASCII and marks of a URL are percent-encoded from the bytes",
         "/a/out/p.html", "/a/out/\xE7\xBB\x8F \xE5\x85\xB8&#%?.txt",
         "%E7%BB%8F%20%E5%85%B8%26%23%25%3F.txt"},
        {"a name that is not UTF-8 goes byte for byte", "/a/p.html", "/a/\xBE\xAD.txt",
         "%BE%AD.txt"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(RelativeFileHref(r.page, r.file), r.href) << r.fault;
}

// A bitmap is shared by list and index together, not by its pixels. Image 1 of the first list is
// written once for two items, image 0 becomes img2.bmp, and the same red image in the other list
// still gets img3.bmp. Index 7 is outside a list of two and writes nothing, so five items give
// four tags and three files.
TEST_F(Export, HotSpotsOfOneImageShareOneBitmap) {
    TDVImageList list{QSize(3, 2), {filled(3, 2, Qt::red), filled(3, 2, Qt::blue)}};
    TDVImageList other{QSize(3, 2), {filled(3, 2, Qt::red)}};
    items = {imageItem(kindHotSpot, &list, 1), imageItem(kindHotSpot, &list, 1),
             imageItem(kindBullet, &list, 0), imageItem(kindHotSpot, &other, 0),
             imageItem(kindHotSpot, &list, 7)};
    ASSERT_TRUE(saveHtml());
    EXPECT_EQ(body(), "<IMG src=\"img1.bmp\"><IMG src=\"img1.bmp\"><IMG src=\"img2.bmp\">"
                      "<IMG src=\"img3.bmp\">");
    EXPECT_EQ(filesIn(dir().path()),
              (std::vector<std::string>{"doc.html", "img1.bmp", "img2.bmp", "img3.bmp"}));
    // The first item asked for index 1, so img1.bmp must be the blue image. The far corner is read
    // to show that the full 3 by 2 area was written.
    const QImage first(QString::fromStdString(dir().file("img1.bmp")));
    ASSERT_EQ(first.size(), QSize(3, 2));
    EXPECT_EQ(first.pixelColor(2, 1), QColor(Qt::blue));
}

// The bitmap takes the size of the list, not of the image. The single red pixel lands in the top
// left corner and the remainder is filled with the page colour.
TEST_F(Export, HotSpotImageSmallerThanItsListIsPaddedWithTheBackground) {
    style.Color = 0x00FF00; // green
    TDVImageList list{QSize(3, 2), {filled(1, 1, Qt::red)}};
    items = {imageItem(kindBullet, &list, 0)};
    ASSERT_TRUE(saveHtml());
    const QImage img(QString::fromStdString(dir().file("img1.bmp")));
    ASSERT_EQ(img.size(), QSize(3, 2));
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(2, 1), QColor(0, 0xFF, 0));
}

TEST_F(Export, MissingCharacterIsItsPictureWithTheNameAsAlt) {
    // The export used to end with false at the first missing character.
    QImage glyph(2, 2, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so it is cleared before the one black pixel is set.
    // The other three stay transparent and must turn white in the saved bitmap.
    glyph.fill(Qt::transparent);
    glyph.setPixelColor(0, 0, Qt::black);
    platform::Picture pic(glyph), other(filled(2, 2, Qt::red));
    style.Color = clWhite;
    // The first and third characters share one picture and so one file, although another comes
    // between them. The last has no picture and is written as its name in the running text.
    items = {text("A"), qz("[U+20000]", &pic), qz("a\"<b", &other), qz("[U+20000]", &pic),
             qz("[U+2A6D6]", nullptr)};
    ASSERT_TRUE(saveHtml());
    EXPECT_EQ(body(), "A<IMG src=\"img1.bmp\" alt=\"[U+20000]\">"
                      "<IMG src=\"img2.bmp\" alt=\"a&quot;&lt;b\">"
                      "<IMG src=\"img1.bmp\" alt=\"[U+20000]\">[U+2A6D6]");
    const QImage saved(QString::fromStdString(dir().file("img1.bmp")));
    ASSERT_EQ(saved.size(), QSize(2, 2));
    EXPECT_EQ(saved.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(saved.pixelColor(1, 1), QColor(Qt::white)) << "transparency takes the page colour";
}

TEST_F(Export, BackgroundBitmapIsTheFirstPicture) {
    const struct {
        const char *name;
        TBackgroundStyle backgroundStyle;
        // Each fragment reaches into the neighbouring attribute, which proves that nothing stands
        // in between. The last starts with the quote that ends bgcolor and runs straight on to
        // leftmargin.
        std::string lines;
    } rows[] = {
        {"a fixed background", bsTiled,
         "      background=img1.bmp\r\n      bgproperties=fixed\r\n"},
        {"a scrolling background is not fixed", bsTiledAndScrolled,
         "      background=img1.bmp\r\n      leftmargin"},
        {"no bitmap style writes no background", bsNoBitmap, "\"\r\n      leftmargin=7>"},
    };
    platform::Picture pic(filled(1, 1, Qt::red));
    std::vector<Entry> its{picture(&pic, true)};
    for (const auto &r : rows) {
        testsupport::TempDir d;
        TDVExportSource s = source();
        // The document made by source() from the fixture's empty items is replaced by one holding
        // a single picture, whose number tells whether the background took img1.bmp first.
        s.Document = docOf(its);
        s.BackgroundStyle = r.backgroundStyle;
        // The bitmap is set for all three rows, so in the last one it is the background style
        // alone that keeps it out of the file.
        s.BackgroundBitmap = filled(5, 5, Qt::yellow);
        s.LeftMargin = 7;
        TDVExporter w(s);
        ASSERT_TRUE(w.SaveHTML(d.file("x.html"), "T", "img", 0)) << r.name;
        const std::string all = readFile(d.file("x.html"));
        EXPECT_NE(all.find(r.lines), std::string::npos) << r.name << "\n" << all;
        EXPECT_NE(all.find(r.backgroundStyle != bsNoBitmap ? "<IMG src=\"img2.bmp\">"
                                                           : "<IMG src=\"img1.bmp\">"),
                  std::string::npos)
            << r.name;
    }
}

TEST_F(Export, PictureNamesSkipTakenFilesUnlessOverriding) {
    platform::Picture pic(filled(1, 1, Qt::red));
    const struct {
        const char *name;
        std::vector<std::string> existing;
        bool readOnly;
        unsigned options;
        const char *src;
    } rows[] = {
        {"a free name is taken", {}, false, 0, "img1.bmp"},
        {"an existing file is kept", {"img1.bmp"}, false, 0, "img2.bmp"},
        {"a name in other letter case counts as taken", {"IMG1.BMP"}, false, 0, "img2.bmp"},
        {"overriding replaces an existing file",
         {"img1.bmp"},
         false,
         dvsoOverrideImages,
         "img1.bmp"},
        {"overriding spares a read-only file", {"img1.bmp"}, true, dvsoOverrideImages, "img2.bmp"},
    };
    for (const auto &r : rows) {
        // Each row gets its own folder, so only the files it lists can be in the way of a name.
        testsupport::TempDir d;
        for (const std::string &f : r.existing) {
            const std::string p = d.write(f, "old");
            if (r.readOnly) ::chmod(p.c_str(), 0444);
        }
        std::vector<Entry> its{picture(&pic, true)};
        TDVExportSource s = source();
        s.Document = docOf(its);
        TDVExporter w(s);
        ASSERT_TRUE(w.SaveHTML(d.file("x.html"), "", "img", r.options)) << r.name;
        EXPECT_NE(readFile(d.file("x.html")).find(std::string("src=\"") + r.src + "\""),
                  std::string::npos)
            << r.name;
        // Files that were not chosen as the target must keep their old content. Where overriding
        // picks the existing name the two are equal and the check is skipped.
        for (const std::string &f : r.existing)
            if (f != r.src) {
                EXPECT_EQ(readFile(d.file(f)), "old") << r.name;
            }
    }
}

TEST_F(Export, HooksOfASubclassAreUsed) {
    struct Named : TDVExporter {
        using TDVExporter::TDVExporter;
        std::string GetNextFileName(const std::string &path) override {
            // The name is appended straight to the path, so the path has to arrive with its
            // separator for src to come out as pic1.bmp. The "img" prefix given to SaveHTML plays
            // no part once this hook is replaced.
            return path + "pic" + std::to_string(++calls) + ".bmp";
        }
        int calls = 0;
    };
    platform::Picture pic(filled(1, 1, Qt::red));
    // The same picture twice gives two files: ordinary picture items are written afresh for each
    // item, unlike hot spots and missing characters, which reuse the bitmap.
    items = {picture(&pic, true), picture(&pic, true)};
    Named w(source());
    ASSERT_TRUE(w.SaveHTML(html(), "T", "img", 0));
    EXPECT_NE(body().find("<IMG src=\"pic1.bmp\"><IMG src=\"pic2.bmp\">"), std::string::npos)
        << body();
}

// The handler is asked once per control, with the page's folder and an empty string to fill. The
// first control gets markup and the second leaves the string empty, which adds no markup and does
// not fail the export.
TEST_F(Export, ControlsWriteWhatTheirOwnerReturns) {
    items = {text("A"), kind(kindControl), kind(kindControl), text("B")};
    std::vector<TDVSaveFormat> formats;
    TDVExportSource s = source();
    s.OnSaveComponentToFile = [&](TDocView *, const std::string &path, QWidget *,
                                  TDVSaveFormat format, std::string &out) {
        EXPECT_EQ(path, dir().path());
        EXPECT_TRUE(out.empty());
        formats.push_back(format);
        if (formats.size() == 1) out = "<INPUT>";
    };
    ASSERT_TRUE(saveHtml(s));
    EXPECT_EQ(body(), "A<INPUT>\r\n<BR>\r\nB");
    EXPECT_EQ(formats, (std::vector<TDVSaveFormat>{dvsfHTML, dvsfHTML}));
}

// The blocks share one folder and run in order. The first needs it empty; the second puts the file
// "plain" there, which the later blocks then expect in their listings.
TEST_F(Export, FailuresReturnFalseAndLeaveNoStrayFiles) {
    platform::Picture pic(filled(1, 1, Qt::red));

    {
        SCOPED_TRACE("a view without style creates no file");
        TDVExportSource s = source();
        s.Style = nullptr;
        EXPECT_FALSE(saveHtml(s));
        EXPECT_TRUE(filesIn(dir().path()).empty());
    }
    {
        SCOPED_TRACE("a folder that cannot be written");
        // A regular file where the folder should be stops root as well as anyone else.
        const std::string notAFolder = dir().write("plain", "x");
        items = {picture(&pic, true)};
        TDVExporter w(source());
        EXPECT_FALSE(w.SaveHTML(notAFolder + "/doc.html", "T", "img", 0));
        EXPECT_FALSE(w.SaveText(notAFolder + "/doc.txt", 10));
        EXPECT_EQ(filesIn(dir().path()), (std::vector<std::string>{"plain"}));
    }
    {
        SCOPED_TRACE("a picture that cannot be written ends the export without a partial file");
        // The prefix below points into a folder that does not exist, so the export breaks off at
        // the picture, after "before" has been handled. The listing must then show no doc.html and
        // no leftover.
        items = {text("before"), picture(&pic, true), text("after")};
        TDVExporter w(source());
        EXPECT_FALSE(w.SaveHTML(html(), "T", "missing/img", 0));
        EXPECT_EQ(filesIn(dir().path()), (std::vector<std::string>{"plain"}));
    }
    {
        SCOPED_TRACE("a callback that throws leaves the existing file as it was");
        dir().write("doc.html", "old");
        items = {text("before"), text("link", 4), text("after")};
        TDVExportSource s = source();
        // The exception must not leave SaveHTML; it has to come back as false, with the old page
        // still in place.
        s.OnURLNeeded = [](TDocView *, int, std::string &) { throw std::runtime_error("no"); };
        EXPECT_FALSE(saveHtml(s));
        EXPECT_EQ(readFile(html()), "old");
        EXPECT_EQ(filesIn(dir().path()), (std::vector<std::string>{"doc.html", "plain"}));
    }
}

TEST_F(Export, AFailedWriteLeavesTheExistingFileAsItWas) {
    // The folder takes no new file but the targets could still be truncated and rewritten in
    // place: a writer that does so fails half way through a full disk the same way.
    const std::string txt = dir().write("doc.txt", "old text");
    const std::string htm = dir().write("doc.html", "old html");
    // Both files are open for writing to all users, so the account used below could rewrite them
    // in place. Otherwise their own modes would stop it, and the unchanged content would prove
    // nothing about how the writer works.
    ASSERT_EQ(::chmod(txt.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(htm.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir().path().c_str(), 0555), 0);
    items = {text("new")};
    {
        // Root is not held back by a folder's mode, so the saves run without privileges. The scope
        // ends before the folder's mode is restored below.
        testsupport::UnprivilegedScope as;
        TDVExporter w(source());
        EXPECT_FALSE(w.SaveText(txt, 10));
        EXPECT_FALSE(w.SaveHTML(htm, "T", "img", 0));
    }
    // The folder must be made writable again before the test ends, or an ordinary user could not
    // remove the files in it.
    ASSERT_EQ(::chmod(dir().path().c_str(), 0700), 0);
    EXPECT_EQ(readFile(txt), "old text");
    EXPECT_EQ(readFile(htm), "old html");
    EXPECT_EQ(filesIn(dir().path()), (std::vector<std::string>{"doc.html", "doc.txt"}));
}

// This needs a file system that tells letter case apart; elsewhere notes.txt and Notes.txt would
// be one file. The same exporter writes both formats in turn, each under its own name.
TEST_F(Export, AnOutputIsWrittenUnderExactlyItsName) {
    // The case-insensitive match is for names a collection wrote; an export aimed at notes.txt
    // must not overwrite Notes.txt beside it.
    const std::string other = dir().write("Notes.txt", "keep");
    items = {text("new")};
    TDVExporter w(source());
    ASSERT_TRUE(w.SaveText(dir().file("notes.txt"), 10));
    ASSERT_TRUE(w.SaveHTML(dir().file("notes.html"), "T", "img", 0));
    EXPECT_EQ(readFile(other), "keep");
    EXPECT_NE(readFile(dir().file("notes.txt")).find("new"), std::string::npos);
}

// A line break goes in front of each item that is not joined, so the files start with one and end
// without one. Centring counts bytes: 4 in a width of 10 leaves 6, half of which is the 3 leading
// spaces. Three unjoined pictures give three breaks and the joined one adds none. The last row
// shows that nothing is escaped here, unlike in HTML.
TEST_F(Export, PlainTextLines) {
    platform::Picture pic(filled(1, 1, Qt::red));
    TDVImageList list{QSize(1, 1), {filled(1, 1, Qt::red)}};
    const struct {
        const char *name;
        std::vector<Entry> items;
        int width;
        std::string file;
    } rows[] = {
        {"a break is a rule of dashes on a line of its own",
         {text("ab"), kind(kindBreak), text("c")},
         10,
         "\r\nab\r\n----------\r\nc"},
        {"a centred 4-byte line gets 3 leading spaces",
         {text("abcd", 0, false, true)},
         10,
         "\r\n   abcd"},
        {"a centred line wider than the width gets none",
         {text("abcdefghijkl", 0, false, true)},
         10,
         "\r\nabcdefghijkl"},
        {"a picture-only document gives only line breaks",
         {picture(&pic), picture(&pic), imageItem(kindHotSpot, &list, 0, false),
          picture(&pic, true)},
         10,
         "\r\n\r\n\r\n"},
        {"a missing character continues its line by name",
         {text("a"), qz("[U+20000]", &pic), text("b", 0, true)},
         10,
         "\r\na[U+20000]b"},
        {"a check point writes nothing",
         {text("a"), kind(kindCheckPoint), text("b", 0, true)},
         10,
         "\r\nab"},
        {"a width that is not positive gives an empty rule", {kind(kindBreak)}, 0, "\r\n"},
        {"text bytes are written unchanged",
         {text(testsupport::ansi("如是 & <"))},
         10,
         "\r\n" + testsupport::ansi("如是 & <")},
    };
    for (const auto &r : rows) {
        items = r.items;
        EXPECT_EQ(saveText(r.width), r.file) << r.name;
    }
}

TEST_F(Export, PlainTextAsksControlsForTheirText) {
    // The first control starts a line and the second is joined, so the two answers end up side by
    // side after a single line break.
    items = {text("a"), kind(kindControl), kind(kindControl, true)};
    std::vector<TDVSaveFormat> formats;
    TDVExportSource s = source();
    s.OnSaveComponentToFile = [&](TDocView *, const std::string &, QWidget *, TDVSaveFormat format,
                                  std::string &out) {
        formats.push_back(format);
        out = "[c" + std::to_string(formats.size()) + "]";
    };
    TDVExporter w(s);
    ASSERT_TRUE(w.SaveText(dir().file("doc.txt"), 10));
    EXPECT_EQ(readFile(dir().file("doc.txt")), "\r\na\r\n[c1][c2]");
    EXPECT_EQ(formats, (std::vector<TDVSaveFormat>{dvsfText, dvsfText}));

    // The source is changed after the first exporter has finished, so a second one is built from
    // it to run with the throwing handler. It aims at the same file, which must still hold the
    // first result.
    s.OnSaveComponentToFile = [](TDocView *, const std::string &, QWidget *, TDVSaveFormat,
                                 std::string &) { throw std::runtime_error("no"); };
    TDVExporter failing(s);
    EXPECT_FALSE(failing.SaveText(dir().file("doc.txt"), 10));
    EXPECT_EQ(readFile(dir().file("doc.txt")), "\r\na\r\n[c1][c2]")
        << "the file written before is left as it was";
}

} // namespace
