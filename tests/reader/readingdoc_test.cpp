// The reading document without a window: loading (and what a file that cannot be read leaves),
// one decoded picture per file and store entry, find, layout and a painted screenful.
#include "reader/qzfile.h"
#include "reader/readingdoc.h"

#include "platform/picture.h"
#include "reader/tocentry.h"
#include "support/testsupport.h"
#include "textview/dvstyle.h"
#include "textview/fakemeasure.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>

#include <set>
#include <string>
#include <vector>

namespace {

// A reading document with what it depends on. The document keeps pointers to style and qz, which
// are declared before it and so outlive it. The message callback captures this, so a Doc must stay
// where it was made and not be copied.
struct Doc {
    testsupport::TempDir dir;
    textview::TDVStyle style;
    FQzClass qz;
    ReadingDocument doc;
    std::vector<std::string> messages;

    Doc() {
        MakeReadingStyles(style);
        doc.Style = &style;
        doc.OnMessage = [this](const std::string &m) { messages.push_back(m); };
    }
    // Gives the document a store with one entry, so that [X] in a text becomes a character
    // picture. Call it before load(), which builds the items.
    void withStore() {
        dir.write("qz/qz.dat", qztest::makeQzFile({{"X", qztest::sampleGif()}}));
        qz.Dir = dir.file("qz/");
        qz.Load();
        doc.Qz = &qz;
    }
    // Writes the bytes unconverted and loads them. Each call overwrites the same t.txt in the
    // Doc's own folder.
    bool load(const std::string &bytes) {
        doc.FileName = dir.write("t.txt", bytes);
        return doc.Load();
    }
    // Returns copies, so a list taken before a second Load can still be compared after it.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (int i = 0; i < doc.Document().Count(); ++i)
            out.emplace_back(doc.Document().ItemText(i));
        return out;
    }
};

// A file that cannot be opened leaves the document as it was; one that opens but whose reads
// fail is read as far as it goes, like any other, and says why.
TEST(ReadingDocumentLoad, WhatAFileThatCannotBeReadLeaves) {
    struct Row {
        const char *fault;
        std::string fileName; // relative to the folder unless absolute
        // The expected return of Load. True means the document was built anew, not that reading
        // succeeded: the last row expects true and an error together.
        bool rebuilt;
        // Empty when only the presence of some error text is checked, not its wording.
        std::string error;
    };
    const Row rows[] = {
        {"a missing file is not opened", "gone.txt", false, "No such file or directory"},
        {"a folder is not opened", ".", false, ""},
        {"no file name", "", false, "no file name"},
        {"reads that fail after the open leave an empty document", "/proc/self/mem", true,
         "Input/output error"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fault);
        Doc d;
        ASSERT_TRUE(d.load("kept"));
        const std::vector<std::string> before = d.texts();
        // The empty name must stay empty to reach its own case; joined to the folder it would name
        // the folder, which is the row before.
        d.doc.FileName = row.fileName.empty() || row.fileName[0] == '/' ? row.fileName
                                                                        : d.dir.file(row.fileName);
        EXPECT_EQ(d.doc.Load(), row.rebuilt);
        // /proc/self/mem opens, but a read at offset 0 meets an unmapped address and fails at
        // once, so nothing of "kept" or of the file remains.
        if (row.rebuilt) {
            EXPECT_TRUE(d.texts().empty());
        } else {
            EXPECT_EQ(d.texts(), before);
        }
        EXPECT_FALSE(d.doc.loadError().empty());
        if (!row.error.empty()) {
            EXPECT_EQ(d.doc.loadError(), row.error);
        }
    }
}

// 100 references to one picture file held 100 decoded copies of it (and 100 of a store entry):
// a large picture named often enough ran the reader out of memory.
TEST(ReadingDocumentPictures, EachFileAndEntryIsDecodedOnceForAllItsItems) {
    Doc d;
    d.withStore();
    QImage small(3, 2, QImage::Format_RGB32);
    small.fill(Qt::red);
    // Writing a file creates the images folder first; QImage::save does not create missing
    // folders.
    d.dir.write("images/keep", "");
    ASSERT_TRUE(small.save(QString::fromStdString(d.dir.file("images/p.png"))));
    ASSERT_TRUE(small.save(QString::fromStdString(d.dir.file("images/q.png"))));
    d.doc.ImageDir = d.dir.file("images/");
    d.doc.SecondDir = d.dir.path();
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "<PIC>p.png</PIC>[X]";
    text += "<PIC>q.png</PIC><PIC>none.png</PIC><PIC>none.png</PIC>";
    ASSERT_TRUE(d.load(text));

    EXPECT_EQ(d.doc.Pictures.size(), 3u) << "p.png, q.png and the entry X, once each";
    std::set<const platform::Picture *> owned, shown;
    for (const auto &p : d.doc.Pictures)
        owned.insert(p.get());
    int pictures = 0, characters = 0;
    for (const textview::TLineInfo &it : d.doc.Document().Items()) {
        if (it.StyleNumber != textview::kindPicture && it.StyleNumber != textview::kindQz) continue;
        (it.StyleNumber == textview::kindPicture ? pictures : characters) += 1;
        // A set of addresses: 100 items sharing one picture add one element, while a decoded copy
        // per item would add 100.
        shown.insert(it.Payload.Picture);
    }
    // 100 items for p.png and one for q.png. The two none.png elements produce no picture item,
    // only the two messages counted below.
    EXPECT_EQ(pictures, 101);
    EXPECT_EQ(characters, 100);
    // Equality works both ways: no item points to a picture the document does not own, and no
    // owned picture goes unused.
    EXPECT_EQ(shown, owned) << "every item shows one of the document's own pictures";
    EXPECT_EQ(d.messages.size(), 2u) << "a missing picture is still said for each element";

    // The items share their pictures: removing some of them must free none.
    textview::TDVDocument &items = d.doc.Document();
    ASSERT_TRUE(items.KeepsPictures());
    // The deleted half includes items whose pictures the other half still shows. Had deletion
    // freed them, the loop below would read freed memory.
    items.DeleteLines(0, items.Count() / 2);
    for (const auto &p : d.doc.Pictures)
        EXPECT_FALSE(p->isEmpty());
}

TEST(ReadingDocumentFind, LoadsFindsLaysOutAndPaintsWithoutAWidget) {
    Doc d;
    // Set before loading, because the hits are split into items of their own while the document is
    // built.
    d.doc.FindText = "ZZ";
    ASSERT_TRUE(d.load("one ZZ two\r\nthree\r\nfour ZZ\r\n"));
    int found = 0;
    for (const textview::TLineInfo &it : d.doc.Document().Items())
        found += it.StyleNumber == kFindStyle;
    EXPECT_EQ(found, 2) << "every occurrence highlighted";

    tvtest::FakeMeasurer fonts;
    d.doc.Format(fonts, 400);
    const textview::TDVLayout &layout = d.doc.Layout();
    ASSERT_FALSE(layout.DrawLines.empty());
    // -1 starts the search before the first draw line; a line number continues after that line.
    const TReadingHit first = d.doc.FindNext(layout, "ZZ", -1);
    ASSERT_TRUE(first);
    EXPECT_EQ(layout.DrawLines[static_cast<size_t>(first.Line)].Text(d.doc.Document()), "ZZ");
    // Positions count from 1: the hit is a draw line of its own, so it starts at that line's first
    // character.
    EXPECT_EQ(first.Pos, 1);
    const TReadingHit second = d.doc.FindNext(layout, "ZZ", first.Line);
    ASSERT_TRUE(second);
    EXPECT_GT(layout.DrawLines[static_cast<size_t>(second.Line)].Top,
              layout.DrawLines[static_cast<size_t>(first.Line)].Top);
    EXPECT_EQ(d.doc.FindNext(layout, "ZZ", second.Line).Line, first.Line) << "wraps round";
    EXPECT_FALSE(d.doc.FindNext(layout, "absent", -1));
    EXPECT_FALSE(d.doc.FindNext(layout, "", -1));

    TReadingScreen screen;
    screen.Size = QSize(200, 60);
    const QPalette palette = QApplication::palette();
    // Counts pixels of exactly the highlight colour; blended edges of glyphs do not count, so the
    // tests ask only for none or some.
    auto selected = [&](const QImage &image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == palette.color(QPalette::Highlight);
        return n;
    };
    const QImage plain = d.doc.PaintScreen(screen, fonts, palette);
    ASSERT_EQ(plain.size(), screen.Size);
    EXPECT_EQ(selected(plain), 0);
    screen.SelStartNo = screen.SelEndNo = first.Line;
    screen.SelStartOffs = first.Pos;
    // The end lies just past the last selected character: a hit at 1 with two characters gives 1
    // to 3.
    screen.SelEndOffs = first.Pos + 2;
    EXPECT_GT(selected(d.doc.PaintScreen(screen, fonts, palette)), 0);

    EXPECT_TRUE(QApplication::allWidgets().isEmpty()) << "no widget anywhere on the way";
}

// A contents entry with fixed answers, enough for the setup to choose a picture folder from.
class Entry : public FTocEntry {
public:
    Entry(bool folder, std::string path) : m_folder(folder), m_path(std::move(path)) {}
    bool IsFolder() const override { return m_folder; }
    std::string EntryPath() const override { return m_path; }

private:
    bool m_folder;
    std::string m_path;
};

// The setup's defaults, decided once for the window and the tool alike.
TEST(ReadingSetup, PictureFoldersAndCaption) {
    testsupport::TempDir dir;
    // The file lies one folder below toc.xml, so expecting coll/images/ tells the collection's
    // folder from the file's own, coll/vol/.
    dir.write("coll/toc.xml", "<toc/>");
    const std::string file = dir.write("coll/vol/t.txt", "x");
    // These paths are never created on disk. The item's folder is its path without the file name;
    // the folder entry's is its whole path with a slash added.
    const Entry item(false, dir.file("other/u.txt")), root(true, dir.file("root"));
    struct Row {
        const char *name;
        std::string imageDir, caption;
        const FTocEntry *entry;
        std::string wantImages, wantSecond, wantCaption;
    };
    const Row rows[] = {
        {"no folder given: images/ of the collection, the file's folder, the file's name", "", "",
         nullptr, dir.file("coll/images/"), dir.file("coll/vol/"), file},
        {"a folder given without its slash, an item's folder, a caption", dir.file("pics"), "T",
         &item, dir.file("pics/"), dir.file("other/"), "T"},
        {"a root entry is its own folder", "", "", &root, dir.file("coll/images/"),
         dir.file("root/"), file},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TReadingSetup s;
        s.FileName = file;
        s.ImageDir = row.imageDir;
        s.Caption = row.caption;
        // The setup takes a non-const pointer, but both entries are const objects, so nothing may
        // write through it.
        s.TocNode = const_cast<FTocEntry *>(row.entry);
        ReadingDocument doc;
        ApplyReadingSetup(s, doc);
        EXPECT_EQ(doc.ImageDir, row.wantImages);
        EXPECT_EQ(doc.SecondDir, row.wantSecond);
        EXPECT_EQ(doc.Caption, row.wantCaption);
    }
}

} // namespace
