// lumvex-tool catalog: the tree of a collection as users' scripts read it.
#include "coretool.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace coretool;

namespace {

// A collection in a folder "coll" of a temporary folder, named relatively so that the printed
// paths do not depend on where the temporary folder is.
struct Collection {
    testsupport::TempDir dir;
    void add(const std::string &name, const std::string &bytes) {
        dir.write("coll/" + name, bytes);
    }
    ToolResult catalog(QStringList extra = {}, const QString &folder = "coll") const {
        return runTool(QStringList{"catalog"} + extra + QStringList{folder}, q(dir.path()));
    }
};

const char *const sampleToc = R"(<?xml version="1.0" encoding="UTF-8"?>
<TOC NAME="示例 Collection" HOME="index.txt" ENCODING="utf-16">
  <DIR NAME="卷一" DIRNAME="vol1">
    <ITEM FILE="t001.txt">First Text</ITEM>
    <DIR NAME="Empty" DIRNAME="e"/>
  </DIR>
  <ITEM FILE="notes.txt">注 € 𠀀</ITEM>
</TOC>
)";

TEST(CatalogTool, PrintsTreeAsGolden) {
    Collection c;
    c.add("toc.xml", sampleToc);
    const ToolResult r = c.catalog();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string want = testsupport::readFile(LUMVEX_TEST_DATA "/tools/catalog_sample.txt");
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(r.out == want) << difference(r.out, want);
    // A folder given with its slash is the same folder.
    EXPECT_EQ(c.catalog({}, "coll/").out, want);
}

TEST(CatalogTool, FaultReportedAndEarlierNodesPrinted) {
    Collection c;
    c.add("toc.xml", "<TOC NAME=\"T\"><ITEM FILE=\"a\">A</ITEM><ITEM>B</ITEM></TOC>");
    const ToolResult r = c.catalog();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Title: T\nHome: \nEncoding: 0\nF T\tcoll/\n  I A\tcoll/a\n");
    EXPECT_NE(r.err.find("coll/toc.xml:1:"), std::string::npos) << r.err;
}

TEST(CatalogTool, WrongDocumentElementIsAMessage) {
    Collection c;
    c.add("toc.xml", "<toc NAME=\"T\"/>");
    const ToolResult r = c.catalog();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("目录文件不正确"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "Title: \nHome: \nEncoding: 0\n");
}

TEST(CatalogTool, DefaultEncodingForCatalogWithoutOne) {
    Collection c;
    c.add("toc.xml", "<TOC NAME=\"T\"/>");
    EXPECT_EQ(c.catalog({"--default-encoding", "3"}).out,
              "Title: T\nHome: \nEncoding: 3\nF T\tcoll/\n");
}

TEST(CatalogTool, IniCatalogWithSubCatalog) {
    Collection c;
    c.add("toc.ini", testsupport::ansi("[this]\ntitle=总目\n[toc]\nsub=Sub\nsub\\a.txt=甲\n"));
    c.add("sub/toc.xml", "<TOC NAME=\"S\" HOME=\"h.txt\"/>");
    const ToolResult r = c.catalog();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Title: S\nHome: h.txt\nEncoding: 0\nF 总目\tcoll/\n  F S\tcoll/sub/\n"
                     "  I 甲\tcoll/sub/a.txt\n");
}

TEST(CatalogTool, UsageAndFolderErrors) {
    Collection c;
    EXPECT_EQ(runTool({"catalog"}).status, 2);
    EXPECT_EQ(c.catalog({"--default-encoding", "x"}).status, 2);
    EXPECT_EQ(c.catalog({"--default-encoding"}, "").status, 2);
    const ToolResult missing = c.catalog({}, "nowhere");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("nowhere"), std::string::npos);
    // An existing folder without a catalog is an empty catalog, not an error.
    c.add("readme.txt", "x");
    EXPECT_EQ(c.catalog().out, "Title: \nHome: \nEncoding: 0\n");
}

} // namespace

namespace {

// The second run prints its tree from the catalog cache the first one made: the same lines,
// messages and status.
TEST(CatalogTool, TheCachedCatalogPrintsTheSame) {
    Collection c;
    c.add("toc.xml", sampleToc);
    c.add("sub/toc.ini", "[this]\ntitle=S\n");
    c.add("bad/toc.xml", "<TOC NAME=\"B\"><ITEM FILE=\"a\">A</ITEM><ITEM>B</ITEM></TOC>");
    testsupport::backdate(c.dir.path());
    testsupport::TempDir cache;
    const auto run = [&](const QString &folder) {
        return runTool({"catalog", folder}, q(c.dir.path()), q(cache.path()));
    };
    for (const QString folder : {"coll", "coll/bad"}) {
        SCOPED_TRACE(folder.toStdString());
        const ToolResult first = run(folder);
        const ToolResult second = run(folder);
        EXPECT_EQ(second.status, first.status);
        EXPECT_EQ(second.err, first.err);
        EXPECT_TRUE(second.out == first.out) << difference(second.out, first.out);
    }
    EXPECT_EQ(QDir(q(cache.path() + "Lumvex")).entryList(QDir::Files).size(), 2);
}

} // namespace
