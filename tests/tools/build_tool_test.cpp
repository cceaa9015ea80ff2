// lumvex-tool build: a UTF-8 source tree becomes a collection the reader can open.
#include "reader/uqz.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <map>
#include <string>

namespace {

struct ToolRun {
    int status = -1;
    std::string out, err;
};

ToolRun build(const std::string &src, const std::string &dest) {
    QProcess p;
    p.start(QString(LUMVEX_BIN_DIR) + "/lumvex-tool",
            {"build", QString::fromStdString(src), QString::fromStdString(dest)});
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

// Every file under a folder, relative name to bytes.
std::map<std::string, std::string> tree(const std::string &root) {
    std::map<std::string, std::string> files;
    QDirIterator it(QString::fromStdString(root), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const std::string path = it.next().toStdString();
        files[path.substr(root.size())] = testsupport::readFile(path);
    }
    return files;
}

// The smallest tree that has each rule of the source format once: a collection title, a home
// page, a titled and an untitled folder, line ends of all three kinds, a character CP936 lacks,
// one no font has, a picture folder and a file that is not a text.
void writeSource(const testsupport::TempDir &src) {
    src.write("title", "小样\n");
    src.write("index.txt", "\xEF\xBB\xBF首页 \n见<LINK file=b/说明.txt>说明</LINK>\n");
    src.write("a/title", "  第一卷  \r\n其余不算\n");
    src.write("a/01.txt", "经一\r\n甲\r乙\n丙𠀀丁\n");
    src.write("a/02.txt", "\n无题之文\n");
    src.write("b/说明.txt", "说明 & <注>\n\xF4\x8F\xBF\xBD\n");
    src.write("images/p.png", std::string("\x89PNG\r\n\x1a\n", 8));
    src.write("notes.dat", std::string("\0\1\2", 3));
    src.write(".hidden.txt", "隐藏\n");
}

TEST(BuildTool, TinyTreeBecomesACollection) {
    testsupport::TempDir src, dest;
    writeSource(src);
    const ToolRun r = build(src.path(), dest.path());
    ASSERT_EQ(r.status, 0) << r.err;

    EXPECT_EQ(testsupport::readFile(dest.file("toc.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<TOC NAME=\"小样\" HOME=\"index.txt\" ENCODING=\"DEFAULT\">\n"
              "  <ITEM FILE=\"index.txt\">首页</ITEM>\n"
              "  <DIR NAME=\"第一卷\" DIRNAME=\"a\">\n"
              "    <ITEM FILE=\"01.txt\">经一</ITEM>\n"
              "    <ITEM FILE=\"02.txt\">02</ITEM>\n"
              "  </DIR>\n"
              "  <DIR NAME=\"b\" DIRNAME=\"b\">\n"
              "    <ITEM FILE=\"说明.txt\">说明 &amp; &lt;注&gt;</ITEM>\n"
              "  </DIR>\n"
              "</TOC>\n");

    using testsupport::ansi;
    // The byte-order mark goes, markup stays as written.
    EXPECT_EQ(testsupport::readFile(dest.file("index.txt")),
              ansi("首页 \r\n见<LINK file=b/说明.txt>说明</LINK>\r\n"));
    EXPECT_EQ(testsupport::readFile(dest.file("a/01.txt")),
              ansi("经一\r\n甲\r\n乙\r\n丙[U+20000]丁\r\n"));
    EXPECT_EQ(testsupport::readFile(dest.file("b/说明.txt")),
              ansi("说明 & <注>\r\n[U+10FFFD]\r\n"));
    EXPECT_EQ(testsupport::readFile(dest.file("images/p.png")),
              std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(testsupport::readFile(dest.file("notes.dat")), std::string("\0\1\2", 3));
    EXPECT_FALSE(std::filesystem::exists(dest.file(".hidden.txt")));
    EXPECT_FALSE(std::filesystem::exists(dest.file("title")));
    EXPECT_FALSE(std::filesystem::exists(dest.file("a/title")));

    FQzClass store;
    store.Dir = dest.file("qz/");
    store.Load();
    ASSERT_EQ(store.items().size(), 2u);
    const FQzItem *rare = store.Find("U+20000");
    ASSERT_NE(rare, nullptr);
    auto glyph = store.GetPicture(*rare);
    ASSERT_NE(glyph, nullptr);
    EXPECT_GE(glyph->height(), 13) << "a 10-point character at 96 dpi";
    EXPECT_LE(glyph->height(), 20);
    // The character is drawn in black on a transparent ground: some of each.
    int ink = 0, clear = 0;
    const QImage &img = glyph->image();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            (qAlpha(img.pixel(x, y)) ? ink : clear)++;
    EXPECT_GT(ink, 10);
    EXPECT_GT(clear, ink);

    // No font has a private-use character of plane 16: a box, and a warning that says so.
    const FQzItem *none = store.Find("U+10FFFD");
    ASSERT_NE(none, nullptr);
    EXPECT_NE(store.GetPicture(*none), nullptr);
    EXPECT_NE(r.err.find("U+10FFFD"), std::string::npos) << r.err;
}

TEST(BuildTool, SecondBuildIsByteIdentical) {
    testsupport::TempDir src, first, second;
    writeSource(src);
    for (int i = 0; i < 20; ++i)
        src.write("many/t" + std::to_string(i % 7) + std::to_string(i) + ".txt", "文𠀀\n");
    ASSERT_EQ(build(src.path(), first.path()).status, 0);
    ASSERT_EQ(build(src.path(), second.path()).status, 0);
    EXPECT_EQ(tree(first.path()), tree(second.path()));
    // The folder's texts appear in byte-wise order of their names, not in the file system's.
    const std::string toc = testsupport::readFile(first.file("toc.xml"));
    size_t last = 0;
    for (const char *name : {"t00.txt", "t014.txt", "t07.txt", "t11.txt", "t18.txt", "t66.txt"}) {
        const size_t at = toc.find('"' + std::string(name) + '"');
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, last) << name << " out of order in\n" << toc;
        last = at;
    }
}

TEST(BuildTool, TreeWithoutRareCharactersMakesNoStore) {
    testsupport::TempDir src, dest;
    src.write("a.txt", "甲\n");
    const ToolRun r = build(src.path(), dest.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dest.file("qz/qz.dat")));
    // No root title file: the source folder's own name titles the collection; no home page.
    const std::string toc = testsupport::readFile(dest.file("toc.xml"));
    EXPECT_EQ(toc.find("HOME="), std::string::npos) << toc;
    const std::string folder = std::filesystem::path(src.path()).parent_path().filename().string();
    EXPECT_NE(toc.find("<TOC NAME=\"" + folder + "\""), std::string::npos) << toc;
}

TEST(BuildTool, RefusesADestinationInsideTheSource) {
    testsupport::TempDir src;
    src.write("a.txt", "甲\n");
    const ToolRun r = build(src.path(), src.file("out"));
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(std::filesystem::exists(src.file("out/toc.xml")));
}

} // namespace
