// The reading window: loading, find, links, the dictionary query, the popup, automatic
// scrolling, the reading position and the open-window limit.
#include "rvfixture.h"

#include "platform/codepage.h"
#include "uitext/uistrings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using rvtest::Item;
using rvtest::Reading;
using testsupport::ansi;

namespace {

// Lines of the given text, CR LF between them.
std::string lines(int count, const std::string &line) {
    // The last line gets its CR LF too, so the text ends in a break, and a count of 0 gives an
    // empty string.
    std::string s;
    for (int i = 0; i < count; ++i)
        s += line + "\r\n";
    return s;
}

TEST(FrmRvLoad, AFileThatCannotBeReadLeavesTheDocumentAsItWas) {
    Reading r;
    r.load("kept");
    const auto before = rvtest::itemsOf(*r.w->DocView1);
    ASSERT_FALSE(before.empty());
    // The value 7 is a marker: a load that reads its file puts the clock's time here, so finding 7
    // again proves that LoadFile gave up before that step.
    r.w->FLoadTime = 7;
    struct Row {
        const char *fault;
        std::string fileName;
    };
    const Row rows[] = {
        {"a file that vanished", r.dir.file("gone.txt")},
        {"a folder", r.dir.path()},
        {"no file name", ""},
    };
    for (const Row &row : rows) {
        r.w->FFileName = row.fileName;
        // Set to something other than -1 in each round, so that the reset checked below must come
        // from this very call.
        r.w->FFindLine = 3;
        r.w->LoadFile();
        EXPECT_EQ(rvtest::itemsOf(*r.w->DocView1), before) << row.fault;
        EXPECT_EQ(r.w->FLoadTime, 7) << row.fault;
        // A failed load still forgets the line of the last hit, although the document and its load
        // time stay. The next search therefore starts from the top.
        EXPECT_EQ(r.w->FFindLine, -1) << row.fault;
        EXPECT_TRUE(r.messages.empty()) << row.fault;
    }
}

TEST(FrmRvLoad, AFileWithoutReadPermissionIsNotLoaded) {
    Reading r;
    const std::string f = r.dir.write("secret.txt", "text");
    // Only the file is closed to the other user, not the folder on the way to it.
    ASSERT_EQ(::chmod(r.dir.path().c_str(), 0755), 0);
    // Mode 0 is not enough by itself, since root reads a file whatever its permission bits say.
    // That is why the load runs inside the scope below.
    ASSERT_EQ(::chmod(f.c_str(), 0), 0);
    r.w->FFileName = f;
    {
        testsupport::UnprivilegedScope as;
        r.w->LoadFile();
    }
    EXPECT_TRUE(r.w->DocView1->Items().empty());
    EXPECT_EQ(r.w->FLoadTime, 0);
    EXPECT_EQ(r.w->loadError(), "Permission denied") << "kept for whoever opened the window";
    EXPECT_TRUE(r.messages.empty()) << "the reader itself stays quiet";
}

// A file that opens but whose reads fail is read as far as it goes: the window shows that (here
// nothing) instead of the previous document, and keeps the reason for its opener.
TEST(FrmRvLoad, AFileWhoseReadsFailShowsWhatWasRead) {
    Reading r;
    r.load("kept");
    r.clock = 77;
    // On Linux this file opens without complaint, but a read at offset 0 addresses unmapped memory
    // and fails with EIO. That separates a failing read from a failing open.
    r.w->FFileName = "/proc/self/mem";
    r.w->LoadFile();
    EXPECT_TRUE(r.w->DocView1->Items().empty());
    EXPECT_TRUE(r.w->DocView1->DrawLines().empty());
    // Unlike a file that cannot be opened, this one counts as loaded: the time moves to the
    // clock's 77 and the old document is gone, even though not a byte arrived.
    EXPECT_EQ(r.w->FLoadTime, 77);
    EXPECT_EQ(r.w->loadError(), "Input/output error");
    EXPECT_TRUE(r.messages.empty());
}

// A text larger than a document can address was reserved and read whole, with memory to spare
// (and out of it, ended in a box saying only "std::bad_alloc"). The window keeps what it showed
// and says which file, how large and why.
TEST(FrmRvLoad, ATextTooLargeToHoldIsRefusedWithAMessage) {
    Reading r;
    r.load("kept");
    const auto before = rvtest::itemsOf(*r.w->DocView1);
    r.w->FLoadTime = 7;
    // Sparse: large to the reader, nothing on the disk.
    const std::string huge = r.dir.write("huge.txt", "");
    // 3LL << 30 is 3 * 1073741824 = 3221225472 bytes, the number the message must show. The LL is
    // needed because the product does not fit a 32-bit int.
    ASSERT_EQ(::truncate(huge.c_str(), 3LL << 30), 0);
    r.w->FFileName = huge;
    r.w->LoadFile();
    EXPECT_EQ(rvtest::itemsOf(*r.w->DocView1), before);
    EXPECT_EQ(r.w->FLoadTime, 7);
    // Exactly one message is expected here, while the loads that fail to open or read their file
    // report none and leave the reason in loadError() at most.
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], huge + ": too large to open: 3.0 GB (3221225472 bytes), more than "
                                    "the 2.0 GB a text may have");
}

// The view shows the window's reading document and never edits it: its items share pictures.
TEST(FrmRvLoad, TheViewBorrowsTheDocumentAndLeavesItsPicturesAlone) {
    Reading r;
    r.withStore();
    r.load("a[X]b[X]");
    EXPECT_EQ(&r.w->DocView1->Document(), &r.w->Reading().Document());
    const auto before = rvtest::itemsOf(*r.w->DocView1);
    // Asks the view to delete everything it shows. With a borrowed document this must change
    // nothing, or the window would be left with items and pictures that no longer match.
    r.w->DocView1->DeleteLines(0, 2);
    EXPECT_EQ(rvtest::itemsOf(*r.w->DocView1), before);
    // Two references in the text, one picture in the list: both items point at the same object, so
    // freeing it for one item would break the other.
    ASSERT_EQ(r.w->FPictures.size(), 1u);
    EXPECT_FALSE(r.w->FPictures[0]->isEmpty());
}

// The document's own screen follows the view's scroll range, so the tool's positions are the
// window's.
TEST(FrmRvLoad, TheDocumentScrollsAsTheView) {
    Reading r(300, 200);
    r.load(lines(80, "some words on a line"));
    tvtest::FakeMeasurer fonts;
    ReadingDocument &d = r.w->Reading();
    // The document is laid out here at the view's own client width. With another width the lines
    // would break elsewhere, the height would differ and the two scroll ranges could not be
    // compared.
    d.Format(fonts, r.w->DocView1->ClientWidth());
    TReadingScreen screen;
    screen.Size = r.w->DocView1->viewport()->size();
    ASSERT_GT(r.w->DocView1->GetVScrollMax(), 0);
    EXPECT_EQ(d.VScrollMax(screen), r.w->DocView1->GetVScrollMax());
    // Reading positions run from 0 to 10000 over the scroll range. An odd value such as 4321 makes
    // a difference in rounding between the window and the document show up.
    r.w->SetReadPos(4321);
    d.SetReadPos(screen, 4321);
    EXPECT_EQ(screen.VPos, r.w->DocView1->VPos());
}

// The opener's punctuation switch reaches the view's layout, and a reload keeps it.
TEST(FrmRvLoad, ThePunctuationRuleOfTheSetupLaysOutTheView) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        Reading r;
        TReadingSetup s;
        s.Style = &r.style;
        s.PunctBreak = on;
        s.FileName = r.dir.write("t.txt", "x\r\n");
        // The setup is applied once, before the first load. The second load below gets no setup of
        // its own, so it shows whether the rule outlives a reload.
        ApplyReadingSetup(s, *r.w);
        r.w->LoadFile();
        const textview::TDocView &v = *r.w->DocView1;
        // As many characters as fill a line, then a full stop that the plain break puts first.
        const int perLine = v.TextWidth() / (2 * r.style.GetTextStyle(r.body()).Size);
        // The first load was only there to give the view a text width to count with. With one
        // character or none to a line, a full stop could not be moved without leaving a line
        // empty.
        ASSERT_GT(perLine, 1);
        std::string text;
        for (int i = 0; i < perLine; ++i)
            text += ansi("字");
        r.dir.write("t.txt", text + ansi("。尾") + "\r\n");
        // The first perLine characters fill line one, so a plain break puts the full stop at the
        // head of line two. With the rule on, no draw line may start with it.
        r.w->LoadFile();
        bool markFirst = false;
        for (const auto &dl : v.DrawLines())
            markFirst |= dl.Text(v.Document()).starts_with(ansi("。"));
        EXPECT_EQ(markFirst, !on);
    }
}

TEST(FrmRvLoad, LoadingSetsTheTimeDetectsTheEncodingAndKeepsOnlyThisBuildsPictures) {
    Reading r;
    r.withStore();
    r.clock = 4242;
    // The literal is split after the byte order mark because a hex escape takes in as many hex
    // digits as follow. Written in one piece, the 'a' of the text would become part of \xBF.
    r.load("\xEF\xBB\xBF"
           "a[X]b[X]");
    EXPECT_EQ(r.w->FLoadTime, 4242);
    EXPECT_EQ(r.w->FEncoding, 2) << "the detected UTF-8 code is kept";
    EXPECT_EQ(r.w->FPictures.size(), 1u) << "both references share the entry's one picture";
    EXPECT_FALSE(r.w->DocView1->DrawLines().empty()) << "formatted";
    r.w->LoadFile();
    EXPECT_EQ(r.w->FPictures.size(), 1u) << "a reload does not pile up the old pictures";
    for (const auto &it : r.w->DocView1->Items())
        if (it.StyleNumber == textview::kindQz) {
            // Compares addresses, not contents: an item still pointing at a picture of the earlier
            // load would match nothing in the list, since the reload has replaced the window's
            // pictures.
            bool owned = false;
            for (const auto &p : r.w->FPictures)
                owned = owned || p.get() == it.Payload.Picture;
            EXPECT_TRUE(owned) << "every picture shown belongs to the window";
        }
}

TEST(FrmRvLoad, ThePictureMessageComesOncePerLoad) {
    Reading r;
    r.w->FImageDir = r.dir.file("images/");
    r.load("<PIC>a.png</PIC>x<PIC>a.png</PIC>", "doc/t.txt");
    // Without a catalog entry the second folder is the file's own.
    const std::string msg = "Open Picture Error:" + r.dir.file("doc/images/a.png");
    EXPECT_EQ(r.messages, (std::vector<std::string>{msg}));
    EXPECT_EQ(
        rvtest::itemsOf(*r.w->DocView1),
        (std::vector<Item>{{r.body(), "[PIC:a.png]"}, {r.body(), "x"}, {r.body(), "[PIC:a.png]"}}));
}

// The catalog entry a window shows, as the catalog's node would give it.
class FakeTocEntry : public FTocEntry {
public:
    FakeTocEntry(bool folder, std::string path) : m_folder(folder), m_path(std::move(path)) {}
    bool IsFolder() const override { return m_folder; }
    // Returns a reference to the member, so the entry has to live as long as the window may ask
    // for its path.
    const std::string &EntryPath() const override { return m_path; }

private:
    bool m_folder;
    std::string m_path;
};

// The second picture folder follows the entry the window shows, not the file's own folder:
// catches a window that ignores its entry or mixes up an item's file with a folder.
TEST(FrmRvLoad, TheSecondPictureFolderComesFromTheCatalogEntry) {
    struct Row {
        const char *name;
        bool hasEntry, folder;
        const char *entryPath; // under the test folder
        const char *expectedFolder;
        bool showsRoot;
    };
    const Row rows[] = {
        {"no entry: the file's own folder", false, false, "", "doc/", false},
        {"an item: the folder of the item's file", true, false, "vol/t.txt", "vol/", false},
        {"a root: the folder itself", true, true, "coll/", "coll/", true},
        {"a root written without its slash", true, true, "coll", "coll/", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Reading r;
        r.w->FImageDir = r.dir.file("images/");
        FakeTocEntry entry(row.folder, r.dir.file(row.entryPath));
        if (row.hasEntry) r.w->FTocNode = &entry;
        // The file is loaded from doc/ in every row. A message naming vol/ or coll/ can therefore
        // only have taken its folder from the entry; "coll" without a slash must still give
        // coll/images/a.png.
        r.load("<PIC>a.png</PIC>", "doc/t.txt");
        EXPECT_EQ(r.messages,
                  (std::vector<std::string>{"Open Picture Error:" + r.dir.file(row.expectedFolder) +
                                            "images/a.png"}));
        EXPECT_EQ(r.w->ShowsCatalogRoot(), row.showsRoot);
    }
}

TEST(FrmRvLinks, AJumpRaisesTheTargetOfItsNumber) {
    Reading r;
    // The second link has no file and the third runs over a line break, the two cases where jumps
    // and targets could get out of step.
    r.load("<LINK file=a.txt>one</LINK>\r\n<LINK>plain</LINK><LINK file=m.txt>x\r\ny</LINK> "
           "<LINK file=b.txt>two</LINK>");
    std::vector<std::string> clicked;
    r.w->OnLinkClick = [&](TFrmRv *sender, const std::string &target) {
        EXPECT_EQ(sender, r.w.get());
        clicked.push_back(target);
    };
    // Calls the handler for each jump in order, as clicks would. The link broken over two lines
    // yields two jumps with one target, hence m.txt twice, and the link without a file adds
    // nothing.
    for (const auto &j : r.w->DocView1->Jumps())
        r.w->DocView1->OnJump(r.w->DocView1, j.JumpNumber);
    EXPECT_EQ(clicked, (std::vector<std::string>{"a.txt", "m.txt", "m.txt", "b.txt"}));
    clicked.clear();
    // Both ends are tried, a number past the last target and a negative one; neither may be used
    // as an index into the targets.
    r.w->DocView1Jump(r.w->DocView1, 99);
    r.w->DocView1Jump(r.w->DocView1, -1);
    EXPECT_TRUE(clicked.empty()) << "a number without a target raises nothing";
}

TEST(FrmRvFind, FindNextOverTheDrawLines) {
    const std::string notFound = UiString(kUiNotFound);
    // Lines 0 to 3; the only X is on line 2, twice.
    Reading r;
    r.load("alpha\r\nbeta\r\nfoo X bar X\r\nomega");
    r.w->FFindText = "X";
    struct Step {
        const char *fault;
        int wantLine;
    };
    const Step steps[] = {
        {"the first hit is found from the top", 2},
        {"the only line with a hit is found again after wrapping", 2},
        {"and again", 2},
    };
    for (const Step &s : steps) {
        EXPECT_TRUE(r.w->FindNext()) << s.fault;
        EXPECT_EQ(r.w->FFindLine, s.wantLine) << s.fault;
        // The bounds come back as first line, last line, start and end. In "foo X bar X" the first
        // X is byte 5 counted from 1, and the end is one past it, 6.
        int a, b, c, d;
        r.w->DocView1->GetSelBounds(a, b, c, d);
        // The first of the two occurrences on the line, at byte 5 from 1.
        EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{2, 2, 5, 6})) << s.fault;
    }
    EXPECT_TRUE(r.messages.empty());

    // An absent text and an empty one both count as a miss: each returns false and gives its own
    // message, which is why two are expected at the end.
    r.w->FFindText = "absent";
    EXPECT_FALSE(r.w->FindNext());
    EXPECT_EQ(r.w->FFindLine, 2) << "a miss keeps the last hit";
    r.w->FFindText.clear();
    EXPECT_FALSE(r.w->FindNext());
    EXPECT_EQ(r.messages, (std::vector<std::string>{notFound, notFound}));
}

TEST(FrmRvFind, AMatchInsideADoubleByteCharacterIsNoHit) {
    Reading r;
    r.load("\x81X\r\nnext X");
    r.w->FFindText = "X";
    EXPECT_TRUE(r.w->FindNext());
    EXPECT_EQ(r.w->FFindLine, 1);
}

TEST(FrmRvFind, FindScrollsTheHitToTheTop) {
    Reading r(400, 100);
    // Sixty lines follow the hit so that the end of the scroll range does not keep it from
    // reaching the top of a window 100 high.
    r.load(lines(60, "line") + "here X\r\n" + lines(60, "line"));
    r.w->FFindText = "X";
    ASSERT_TRUE(r.w->FindNext());
    const auto &hit = r.w->DocView1->DrawLines()[static_cast<size_t>(r.w->FFindLine)];
    // The view can only stand at whole steps, so the expected place is the top of the line rounded
    // down. With a step of 10, a line at 905 is shown from 900.
    EXPECT_EQ(r.w->DocView1->VPos() * r.w->DocView1->VSmallStep(),
              hit.Top - hit.Top % r.w->DocView1->VSmallStep());
}

TEST(FrmRvFind, TheDialogTrimsReloadsAndFinds) {
    Reading r;
    r.load("a X b");
    r.w->Action1_FindTxt->trigger();
    ASSERT_TRUE(r.w->FindDialog1->isVisible());
    auto *button = r.w->FindDialog1->findChild<QPushButton *>("FindButton");
    ASSERT_NE(button, nullptr);

    // Trimming leaves nothing of a space, a tab and a space, so the dialog must stay open without
    // setting a find text or starting a search.
    r.w->FindDialog1Text->setText(QStringLiteral(" \t "));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(r.w->FindDialog1->isVisible()) << "a blank text does nothing";
    EXPECT_TRUE(r.w->FFindText.empty());

    r.w->FindDialog1Text->setText(QStringLiteral(" X \n"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(r.w->FindDialog1->isVisible());
    EXPECT_EQ(r.w->FFindText, "X");
    EXPECT_EQ(rvtest::itemsOf(*r.w->DocView1),
              (std::vector<Item>{{r.body(), "a "}, {3, "X"}, {r.body(), " b"}}))
        << "rebuilt with the occurrence highlighted";
    // Draw lines are pieces of one style, not whole rows of the window: "a " is number 0, the
    // highlighted X number 1 and " b" number 2. A find line is an index into these.
    EXPECT_EQ(r.w->FFindLine, 1) << "the highlighted occurrence is a draw line of its own";

    // Opened again, the dialog shows the find text.
    r.w->FindDialog1Text->clear();
    r.w->Action1_FindTxt->trigger();
    EXPECT_EQ(r.w->FindDialog1Text->text(), QStringLiteral("X"));
}

TEST(FrmRvDict, TheQueryLimitAndTrimming) {
    struct Row {
        const char *fault;
        std::string text;
        std::vector<std::string> words;
        bool tooLong;
    };
    // The limit is counted in bytes after trimming. The third row has 2 + 250 + 1 = 253 bytes
    // selected and still passes, because 250 are left.
    const Row rows[] = {
        {"250 bytes are handed on", std::string(250, 'a'), {std::string(250, 'a')}, false},
        {"251 bytes are too long", std::string(251, 'a'), {}, true},
        {"blanks around the word are trimmed before the limit",
         "  " + std::string(250, 'a') + " ",
         {std::string(250, 'a')},
         false},
        {"a selection of only blanks hands on nothing", "   ", {}, false},
    };
    for (const Row &row : rows) {
        // Up to 253 characters go into this window. At a width of 4000 they stay on one line as
        // long as none is wider than about 15 pixels, so the selection is one unbroken word.
        Reading r(4000, 300);
        r.load(row.text);
        std::vector<std::string> words;
        r.w->OnQryDict = [&](TFrmRv *, const std::string &w) { words.push_back(w); };
        r.w->Action_SelectAll->trigger();
        r.w->Action_QryDict->trigger();
        EXPECT_EQ(words, row.words) << row.fault;
        EXPECT_EQ(r.messages, row.tooLong ? std::vector<std::string>{UiString(kUiTooLong)}
                                          : std::vector<std::string>{})
            << row.fault;
    }
    Reading r;
    r.load("word");
    bool raised = false;
    r.w->OnQryDict = [&](TFrmRv *, const std::string &) { raised = true; };
    r.w->Action_QryDict->trigger();
    EXPECT_FALSE(raised) << "nothing without a selection";
}

TEST(FrmRvPopup, EnablingRules) {
    struct Row {
        const char *fault;
        bool dict, select;
        bool n1, n3Visible, n3Enabled;
    };
    const Row rows[] = {
        {"without a selection nothing can be copied", false, false, false, false, false},
        {"with a selection copy is offered", false, true, true, false, false},
        {"without the dictionary its item is hidden", false, true, true, false, false},
        {"the dictionary item follows the selection", true, false, false, true, false},
        {"the dictionary item is enabled with a selection", true, true, true, true, true},
    };
    for (const Row &row : rows) {
        Reading r;
        r.load("some words");
        r.w->FDictAvailable = row.dict;
        if (row.select) r.w->Action_SelectAll->trigger();
        // Called directly instead of opening the menu: this is the step that works out the state
        // of the items from the selection and the dictionary flag.
        r.w->PopupMenu1Popup();
        EXPECT_EQ(r.w->N1->isEnabled(), row.n1) << row.fault;
        EXPECT_TRUE(r.w->N2->isEnabled()) << row.fault;
        EXPECT_EQ(r.w->N3->isVisible(), row.n3Visible) << row.fault;
        // For a hidden item the enabled state has no meaning to the user, so n3Enabled counts only
        // in the rows with a dictionary.
        if (row.dict) {
            EXPECT_EQ(r.w->N3->isEnabled(), row.n3Enabled) << row.fault;
        }
    }
}

TEST(FrmRvAutoScroll, ATextShorterThanTheWindowStopsAtTheFirstTick) {
    Reading r;
    r.load("short");
    int unselected = 0;
    r.w->OnUnSelect = [&](TFrmRv *) { ++unselected; };
    // The returned value tells whether scrolling runs after the call. Here 0 starts it, and the
    // first timer tick finds no way left to go.
    EXPECT_TRUE(r.w->SetAutoScroll(0));
    EXPECT_EQ(r.w->DocView1->VSmallStep(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.w->AutoScrolling(); }));
    EXPECT_EQ(unselected, 1);
    // The small step drops to 1 while scrolling so that a tick moves one pixel. It has to return
    // to 10 at the end, or the wheel and keys would crawl afterwards.
    EXPECT_EQ(r.w->DocView1->VSmallStep(), 10);
}

TEST(FrmRvAutoScroll, SpeedTogglingAndTheEnd) {
    Reading r(400, 100);
    // No extra line space and only nine lines keep the way to the end short, since the test waits
    // for it at one pixel a tick.
    r.w->SetLineSpace(0);
    r.load(lines(9, "line"));
    int unselected = 0;
    r.w->OnUnSelect = [&](TFrmRv *) { ++unselected; };

    EXPECT_FALSE(r.w->SetAutoScroll(1)) << "a speed alone does not start it";
    // A speed becomes the timer interval at ten milliseconds a unit: 1 gives 10 and 2 gives 20, so
    // a larger number scrolls more slowly.
    EXPECT_EQ(r.w->FScrollTimer->interval(), 10);
    EXPECT_EQ(r.w->DocView1->VSmallStep(), 10);
    EXPECT_TRUE(r.w->SetAutoScroll(0));
    EXPECT_TRUE(r.w->SetAutoScroll(2)) << "a speed while running keeps it running";
    EXPECT_EQ(r.w->FScrollTimer->interval(), 20);
    EXPECT_TRUE(r.w->SetAutoScroll(1));
    EXPECT_EQ(r.w->DocView1->VSmallStep(), 1);

    // One pixel a tick down to the end, then it stops by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.w->AutoScrolling(); }, 20000));
    EXPECT_EQ(unselected, 1);
    const textview::TDocView &v = *r.w->DocView1;
    // VPos counts steps, not pixels, so it is multiplied by the step in force now, which is 10
    // again after the stop.
    EXPECT_GE(v.VPos() * v.VSmallStep() + v.ClientHeight(), v.DocumentHeight()) << "at the end";
    EXPECT_EQ(r.w->DocView1->VSmallStep(), 10);

    EXPECT_TRUE(r.w->SetAutoScroll(0));
    // -1 stops the scrolling and so returns false. Like StopAutoScroll below, it must also bring
    // the small step back to 10.
    EXPECT_FALSE(r.w->SetAutoScroll(-1));
    EXPECT_FALSE(r.w->AutoScrolling());
    EXPECT_EQ(r.w->DocView1->VSmallStep(), 10);
    EXPECT_TRUE(r.w->SetAutoScroll(0));
    r.w->StopAutoScroll();
    EXPECT_FALSE(r.w->AutoScrolling());
    EXPECT_EQ(r.w->DocView1->VSmallStep(), 10);
}

TEST(FrmRvReadPos, ATextThatDoesNotScroll) {
    Reading r;
    r.load("short");
    EXPECT_EQ(r.w->GetReadPos(), 0);
    r.w->SetReadPos(5000);
    EXPECT_EQ(r.w->DocView1->VPos(), 0);
}

TEST(FrmRvReadPos, PositionsInSixtyFourBits) {
    // 30000 lines of 15 pixels: at one pixel a step the position times 10000 passes 32 bits.
    Reading r(400, 100);
    r.load(lines(30000, "x"));
    for (int step : {1, 10}) {
        r.w->DocView1->SetVSmallStep(step);
        const int m = r.w->DocView1->GetVScrollMax();
        if (step == 1) {
            // 30000 * 15 = 450000 pixels, less a window of about 100, times 10000 is about 4.5
            // billion, above the 2147483647 of INT32_MAX. At a step of 10 the product is a tenth
            // of that and fits, so only step 1 is checked.
            ASSERT_GT(static_cast<int64_t>(m) * 10000, INT32_MAX);
        }
        r.w->SetReadPos(5000);
        EXPECT_EQ(r.w->DocView1->VPos(), m / 2) << step;
        // The way back must round. If m is 449901, half is 224950, and 224950 * 10000 / 449901 is
        // 4999.99, which a plain integer division would turn into 4999.
        EXPECT_EQ(r.w->GetReadPos(), 5000) << step;
        r.w->SetReadPos(10000);
        EXPECT_EQ(r.w->GetReadPos(), 10000) << step;
        r.w->SetReadPos(-3);
        EXPECT_EQ(r.w->GetReadPos(), 0) << "a stored value out of range is held to the text";
    }
}

// Windows over one tab strip, closed by the limit through their form close.
struct Strip {
    // Declared before the windows and so destroyed after them, which keeps the strip alive while
    // windows attached to it are torn down.
    QTabBar tabs;
    // Held by pointer so that a Reading keeps its address when the vector grows; the references
    // returned by add() depend on that.
    std::vector<std::unique_ptr<Reading>> windows;
    std::vector<int> closed;

    Reading &add(int64_t loaded) {
        windows.push_back(std::make_unique<Reading>());
        Reading &r = *windows.back();
        r.w->FMaxOpen = 2;
        r.w->SetCaption("w" + std::to_string(windows.size() - 1));
        r.w->AttachTabSheet(&tabs);
        r.load("text");
        // Must come after the load, which writes the fixture's clock into this field and would
        // overwrite the time wanted by the test.
        r.w->FLoadTime = loaded;
        const int n = static_cast<int>(windows.size()) - 1;
        // Stands in for the owner: it notes the window's number and frees its resources, which
        // removes the tab. The Reading itself stays in the vector, so numbers and references
        // remain good after a close.
        r.w->OnClose = [this, n](TFrmRv *w) {
            closed.push_back(n);
            w->FreeResources();
        };
        return r;
    }
};

TEST(FrmRvOpenLimit, TheEarliestLoadedWindowCloses) {
    struct Row {
        const char *fault;
        std::vector<int64_t> loaded;
        int activate;
        int64_t now;
        std::vector<int> closed;
    };
    // With a limit of 2, three windows are one too many. The candidate is the smallest load time
    // that is below now and not the activated window, so {103, 103, 103} at 103 stays one over the
    // limit.
    const Row rows[] = {
        {"the earliest of three closes when another is activated", {100, 101, 102}, 2, 103, {0}},
        {"the earliest closes whichever is activated", {101, 100, 102}, 0, 103, {1}},
        {"a window loaded in the current second is never closed", {103, 103, 103}, 2, 103, {}},
        {"of equal load times the first in tab order closes", {100, 100, 101}, 2, 103, {0}},
        {"the window being activated is never the one closed", {100, 101, 102}, 0, 103, {1}},
        {"within the limit nothing closes", {100, 101}, 1, 103, {}},
    };
    for (const Row &row : rows) {
        Strip s;
        for (int64_t t : row.loaded)
            s.add(t);
        int unselected = 0;
        Reading &target = *s.windows[static_cast<size_t>(row.activate)];
        // Only the activated window needs the clock, because it is the one that compares the load
        // times of the others with the present second.
        target.clock = row.now;
        target.w->OnUnSelect = [&](TFrmRv *) { ++unselected; };
        int selected = 0;
        target.w->OnSelect = [&](TFrmRv *) { ++selected; };
        target.w->ActivateWindow();
        EXPECT_EQ(s.closed, row.closed) << row.fault;
        EXPECT_EQ(s.tabs.count(), static_cast<int>(row.loaded.size() - row.closed.size()))
            << row.fault;
        // Compared with the window's own index instead of row.activate, since a close shifts the
        // tabs: once window 0 is gone, window 2 stands at index 1.
        EXPECT_EQ(s.tabs.currentIndex(), target.w->TabIndex()) << row.fault;
        EXPECT_EQ(unselected, 1) << row.fault;
        EXPECT_EQ(selected, 1) << row.fault;
    }
}

TEST(FrmRvOpenLimit, ActivationStopsAutoScrollingEverywhereAndHighlightsOneTab) {
    Strip s;
    Reading &a = s.add(100);
    Reading &b = s.add(100);
    a.w->SetAutoScroll(0);
    ASSERT_TRUE(a.w->AutoScrolling());
    b.w->ActivateWindow();
    EXPECT_FALSE(a.w->AutoScrolling());
    EXPECT_NE(s.tabs.tabTextColor(b.w->TabIndex()), QColor());
    // An invalid QColor is what QTabBar returns for a tab without a text colour of its own, so
    // this tab is back to the default and not merely coloured differently.
    EXPECT_EQ(s.tabs.tabTextColor(a.w->TabIndex()), QColor());
    EXPECT_EQ(s.tabs.tabText(b.w->TabIndex()), QStringLiteral("w1"));

    // Freeing the window's resources takes its tab out.
    b.w->FreeResources();
    EXPECT_EQ(s.tabs.count(), 1);
    EXPECT_EQ(b.w->TabIndex(), -1);
}

} // namespace
