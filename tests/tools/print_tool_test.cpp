// lumvex-tool print: a text of the collection printed into a PDF file through the print path,
// checked with poppler's pdfinfo (page count) and pdftotext (the document's Chinese text).
#include "coretool.h"

#include "platform/codepage.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <string>

namespace {

using coretool::q;
using coretool::runTool;

const std::string kSample = std::string(LUMVEX_SOURCE_DIR) + "/data/sample/";

// Standard output of a poppler tool; the test fails when it does not run.
std::string poppler(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString() << " did not finish";
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": "
                               << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

int pdfPages(const std::string &pdf) {
    const std::string info = poppler("pdfinfo", {q(pdf)});
    const size_t at = info.find("Pages:");
    if (at == std::string::npos) return -1;
    return std::stoi(info.substr(at + 6));
}

// The PDF's text without white space: the layout may wrap a phrase anywhere between characters.
std::string pdfText(const std::string &pdf) {
    std::string text = poppler("pdftotext", {"-enc", "UTF-8", q(pdf), "-"});
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\f'; });
    return text;
}

// The text of one page, without white space.
std::string pageText(const std::string &pdf, int page) {
    const QString n = QString::number(page);
    std::string text = poppler("pdftotext", {"-enc", "UTF-8", "-f", n, "-l", n, q(pdf), "-"});
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\f'; });
    return text;
}

int printedCount(const coretool::ToolResult &r) {
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out.empty() ? -1 : std::stoi(out);
}

TEST(PrintTool, SampleTextPrintsToPdfWithItsChineseText) {
    testsupport::TempDir dir;
    const std::string pdf = dir.file("rare.pdf");
    const auto r = runTool({"print", "--pdf", q(pdf), "--qz", q(kSample + "qz"),
                            q(kSample + "04-making/02-rare.txt")});
    ASSERT_EQ(r.status, 0) << r.err;
    const int pages = printedCount(r);
    EXPECT_GE(pages, 1) << r.out;
    EXPECT_EQ(pdfPages(pdf), pages) << "the page count printed is the PDF's";
    const std::string text = pdfText(pdf);
    for (const char *phrase : {"缺字与缺字库", "古籍中常有编码收不下的字",
                               "五代十国时，南汉的开国君主名叫刘", "文字不会丢失"})
        EXPECT_NE(text.find(phrase), std::string::npos) << "missing: " << phrase;
}

TEST(PrintTool, LongTextBreaksIntoPagesAndCopiesRepeatThem) {
    testsupport::TempDir dir;
    // Three hundred numbered paragraphs: several pages on A4 at any common font size.
    std::string body;
    for (int i = 1; i <= 300; ++i)
        body += std::to_string(i) + "、菩萨以大悲心观察众生，为说诸法实相。\r\n";
    const std::string file = dir.write("long.txt", testsupport::ansi(body));

    const std::string one = dir.file("one.pdf");
    const auto r1 = runTool({"print", "--pdf", q(one), q(file)});
    ASSERT_EQ(r1.status, 0) << r1.err;
    const int pages = pdfPages(one);
    EXPECT_GT(pages, 1);
    EXPECT_EQ(printedCount(r1), pages);
    const std::string text = pdfText(one);
    EXPECT_NE(text.find("1、菩萨以大悲心观察众生"), std::string::npos);
    EXPECT_NE(text.find("300、菩萨以大悲心观察众生"), std::string::npos) << "the last page";

    // A file printer makes no copies itself, so the pages are repeated into the file: collated
    // as whole sets, else each page twice in a row. The count printed is the document's.
    const std::string firstPage = pageText(one, 1), lastPage = pageText(one, pages);
    ASSERT_NE(firstPage, lastPage);
    struct Row {
        const char *arrangement;
        QStringList options;
        int secondOfFirst; // where the second copy of page 1 lies
    };
    const Row rows[] = {
        {"collated", {"--copies", "2", "--collate"}, pages + 1},
        {"uncollated", {"--copies", "2"}, 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.arrangement);
        const std::string two = dir.file(std::string(row.arrangement) + ".pdf");
        const auto r2 =
            runTool(QStringList{"print", "--pdf", q(two)} + row.options + QStringList{q(file)});
        ASSERT_EQ(r2.status, 0) << r2.err;
        EXPECT_EQ(printedCount(r2), pages);
        EXPECT_EQ(pdfPages(two), 2 * pages) << "every page twice";
        EXPECT_EQ(pageText(two, 1), firstPage);
        EXPECT_EQ(pageText(two, row.secondOfFirst), firstPage);
        EXPECT_EQ(pageText(two, 2 * pages), lastPage);
    }
}

TEST(PrintTool, BadInputFailsWithoutAPdf) {
    testsupport::TempDir dir;
    const struct {
        const char *name;
        QStringList args;
    } rows[] = {
        {"a text that does not exist",
         {"print", "--pdf", q(dir.file("a.pdf")), q(dir.file("missing.txt"))}},
        {"no text at all", {"print", "--pdf", q(dir.file("a.pdf"))}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto r = runTool(row.args);
        EXPECT_NE(r.status, 0);
        EXPECT_FALSE(r.err.empty()) << "a message says why";
        EXPECT_FALSE(std::filesystem::exists(dir.file("a.pdf")));
    }
}

} // namespace
