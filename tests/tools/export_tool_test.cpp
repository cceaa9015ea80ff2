// lumvex-tool export: the reader's document written out, built as the reading window builds it.
#include "tools/coretool.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

using coretool::q;
using coretool::runTool;

namespace {

// Exports one text twice, as plain text and as a page. In the text form a LINK leaves its words, a
// NOTE drops out with its content, and the unknown [NOPE] stays as typed.
TEST(ExportTool, TheReadersDocumentIsWritten) {
    testsupport::TempDir d;
    const std::string file =
        d.write("t.txt",
                "first line\r\nsee <LINK file=x.txt>the link</LINK><NOTE>hidden</NOTE> [NOPE]\r\n");
    const auto text = runTool({"export", "--text", q(d.file("o.txt")), q(file)});
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string out = testsupport::readFile(d.file("o.txt"));
    EXPECT_NE(out.find("first line"), std::string::npos) << out;
    EXPECT_NE(out.find("see the link [NOPE]"), std::string::npos)
        << "markup resolved as in the reader: " << out;
    EXPECT_EQ(out.find("hidden"), std::string::npos) << out;

    const auto html =
        runTool({"export", "--html", q(d.file("o.html")), "--title", "My Title", q(file)});
    ASSERT_EQ(html.status, 0) << html.err;
    const std::string page = testsupport::readFile(d.file("o.html"));
    EXPECT_NE(page.find("My Title"), std::string::npos);
    EXPECT_NE(page.find("the link"), std::string::npos);
}

// The files of a folder, sorted, between blanks.
std::string filesIn(const std::string &folder) {
    // Hidden files are listed too, or .keep would be missing and run/ would look empty to the
    // check that compares its listing.
    return QDir(q(folder))
        .entryList(QDir::Files | QDir::Hidden, QDir::Name)
        .join(' ')
        .toStdString();
}

TEST(ExportTool, PicturesGoBesideThePageWhereverTheToolRuns) {
    testsupport::TempDir d;
    // The text names the picture p.bmp, which lies in coll/images, while the export is expected to
    // write it as 1.bmp, so finding that name shows a file the export made.
    d.write("coll/toc.xml", "<toc/>");
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QDir().mkpath(q(d.file("coll/images")));
    ASSERT_TRUE(picture.save(q(d.file("coll/images/p.bmp")), "BMP"));
    const std::string file = d.write("coll/t.txt", "see <PIC>p.bmp</PIC>\r\n");
    // This puts run/ on the disk before the first row uses it as the working directory, and gives
    // its listing a known content.
    d.write("run/.keep", "");
    const struct {
        const char *fault;
        std::string html; // as given, from the folder run/
        std::string folder;
    } rows[] = {
        {"a name relative to the folder the tool runs in", "../out/page.html", "out/"},
        {"a full name", d.file("full/page.html"), "full/"},
        {"a bare name, beside which the page is written", "page.html", "run/"},
    };
    // The row for run/ has to stay last: each round deletes its output folder at the end, and a
    // later row could not start the tool in a deleted run/.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.fault);
        // The output folder is made beforehand, since an export into a missing one is expected to
        // fail, as UsageErrors checks.
        QDir().mkpath(q(d.file(row.folder)));
        const auto r = runTool({"export", "--html", q(row.html), q(file)}, q(d.file("run")));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(filesIn(d.file(row.folder)).find("1.bmp"), std::string::npos)
            << filesIn(d.file(row.folder));
        EXPECT_NE(
            testsupport::readFile(d.file(row.folder + "page.html")).find("<IMG src=\"1.bmp\">"),
            std::string::npos);
        // With a bare name the page and its picture belong in run/ itself, so only the other rows
        // can expect .keep alone.
        if (row.folder != "run/") {
            EXPECT_EQ(filesIn(d.file("run")), ".keep") << "nothing where the tool runs";
        }
        QDir(q(d.file(row.folder))).removeRecursively();
    }
}

TEST(ExportTool, LinksToFilesOfTheCollectionLinkThere) {
    testsupport::TempDir d;
    d.write("coll/toc.xml", "<toc/>");
    d.write("coll/sub/b.txt", "b");
    // The name on disk is UTF-8, while the link in a.txt spells it through testsupport::ansi. The
    // href must come back to the UTF-8 bytes, percent-encoded: E7 BB 8F gives %E7%BB%8F and &
    // gives %26.
    d.write("coll/sub/\xE7\xBB\x8F&1.txt", "c"); // 经&1.txt
    // This file exists, so its link is dropped for lying outside coll and not for being absent.
    d.write("outside.txt", "o");
    // Each link after some text, so that each stands on a line of the page of its own.
    const std::string wide =
        "3 <LINK file=sub/" + testsupport::ansi("经") + "&1.txt>wide</LINK>\r\n";
    // Link names count from coll, not from the folder of a.txt: sub/b.txt means coll/sub/b.txt,
    // not coll/sub/sub/b.txt.
    const std::string file =
        d.write("coll/sub/a.txt", "1 <LINK file=sub/b.txt>next</LINK>\r\n"
                                  "2 <LINK file=SUB\\B.TXT>case</LINK>\r\n" +
                                      wide +
                                      "4 <LINK file=sub/none.txt>gone</LINK>\r\n"
                                      "5 <LINK file=../outside.txt>out</LINK>\r\n");
    QDir().mkpath(q(d.file("out")));
    const auto r = runTool({"export", "--html", q(d.file("out/page.html")), q(file)});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = testsupport::readFile(d.file("out/page.html"));
    // Gives the href of the link around an underlined text, or an empty string when the text is
    // there without a link. A text missing from the page gives a marker instead, so it cannot pass
    // for a dropped link.
    auto anchorBefore = [&](const std::string &text) {
        const size_t at = page.find("<U>" + text + "</U>");
        if (at == std::string::npos) return std::string("<no such text>");
        const size_t a = page.rfind("<A href=\"", at);
        const size_t line = page.rfind("\n", at);
        // The backward search may find the link of an earlier line: for "gone" it meets the one of
        // "wide". An anchor before the last line break therefore does not count.
        if (a == std::string::npos || (line != std::string::npos && a < line)) return std::string();
        // 9 is the length of <A href=" and the value runs up to the next quote.
        return page.substr(a + 9, page.find('"', a + 9) - a - 9);
    };
    const struct {
        const char *fault;
        const char *text;
        const char *href;
    } rows[] = {
        {"a file of the collection, from the page's folder", "next", "../coll/sub/b.txt"},
        {"found as the reader finds it, named as it is on disk", "case", "../coll/sub/b.txt"},
        {"a name to encode", "wide", "../coll/sub/%E7%BB%8F%261.txt"},
        {"no such file: no link", "gone", ""},
        {"a file outside the collection: no link", "out", ""},
    };
    for (const auto &row : rows)
        EXPECT_EQ(anchorBefore(row.text), row.href) << row.fault << "\n" << page;
}

TEST(ExportTool, UsageErrors) {
    testsupport::TempDir d;
    const std::string file = d.write("t.txt", "text");
    struct Row {
        const char *fault;
        QStringList args;
        int status;
    };
    // Status 2 stands for a wrong command line, 1 for a well-formed one whose input or output file
    // fails.
    const Row rows[] = {
        {"neither text nor html", {"export", q(file)}, 2},
        {"both text and html",
         {"export", "--text", q(d.file("a")), "--html", q(d.file("b")), q(file)},
         2},
        {"a file that does not exist",
         {"export", "--text", q(d.file("a")), q(d.file("none.txt"))},
         1},
        {"an output that cannot be written",
         {"export", "--text", q(d.file("no/such/dir/a.txt")), q(file)},
         1},
    };
    for (const Row &row : rows) {
        const auto r = runTool(row.args);
        EXPECT_EQ(r.status, row.status) << row.fault;
        EXPECT_FALSE(r.err.empty()) << row.fault;
    }
}

} // namespace
