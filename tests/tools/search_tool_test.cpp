// lumvex-tool search: hits as users' scripts read them, title, a tab, path.
#include "coretool.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace coretool;
using testsupport::ansi;

namespace {

// A nested catalog in "coll" of a temporary folder: CP936 texts, one UTF-16 text found by its
// mark, one UTF-8 text matched as stored, an item naming a folder and one naming nothing.
struct Collection {
    testsupport::TempDir dir;
    Collection() {
        dir.write("coll/toc.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<TOC NAME="诗" ENCODING="DEFAULT">
  <DIR NAME="卷一" DIRNAME="v1">
    <ITEM FILE="jys.txt">静夜思</ITEM>
    <ITEM FILE="wide.txt">UTF-16 明月</ITEM>
    <DIR NAME="卷二" DIRNAME="v2">
      <ITEM FILE="gqx.txt">关山月</ITEM>
    </DIR>
  </DIR>
  <ITEM FILE="utf8.txt">UTF-8</ITEM>
  <ITEM FILE="v1">folder</ITEM>
  <ITEM FILE="none.txt">missing</ITEM>
  <ITEM FILE="cx.txt">春晓</ITEM>
</TOC>
)");
        dir.write("coll/v1/jys.txt", ansi("床前明月光，\r\n疑是地上霜。\r\n"));
        dir.write("coll/v1/wide.txt", std::string("\xFF\xFE\x0E\x66\x08\x67", 6)); // 明月
        dir.write("coll/v1/v2/gqx.txt", ansi("明月出天山，\r\n"));
        dir.write("coll/utf8.txt", "明月");
        dir.write("coll/cx.txt", ansi("春眠不觉晓，\r\n"));
    }
    ToolResult search(const QStringList &args) const {
        return runTool(QStringList{"search"} + args, q(dir.path()));
    }
};

TEST(SearchTool, ContentHitsInTreeOrderAsGolden) {
    Collection c;
    const ToolResult r = c.search({"--contents", "coll", "明月"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string want = testsupport::readFile(LUMVEX_TEST_DATA "/tools/search_contents.txt");
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(r.out == want) << difference(r.out, want);
}

TEST(SearchTool, TitlesAndStats) {
    Collection c;
    const ToolResult r = c.search({"--stats", "coll", " 月 "});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "UTF-16 明月\tcoll/v1/wide.txt\n关山月\tcoll/v1/v2/gqx.txt\n");
    EXPECT_EQ(r.err.rfind("search: 2 hits in 7 items, 0 files,", 0), 0u) << r.err;
}

// Texts in both forms and three codings, for the fold and the context.
struct FoldCollection {
    testsupport::TempDir dir;
    FoldCollection() {
        dir.write("coll/toc.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<TOC NAME="经" ENCODING="DEFAULT">
  <ITEM FILE="trad.txt">佛說阿彌陀經</ITEM>
  <ITEM FILE="simp.txt">阿弥陀经</ITEM>
  <ITEM FILE="wide.txt">心經</ITEM>
  <ITEM FILE="other.txt">金刚经</ITEM>
</TOC>
)");
        dir.write(
            "coll/trad.txt",
            ansi("如是我聞：\r\n一時佛在舍衛國。\r\n爾時佛告長老舍利弗：彼佛何故號阿彌陀？\r\n"));
        dir.write("coll/simp.txt", "\xEF\xBB\xBF阿弥陀经\n");
        // 觀自在菩薩 阿彌陀 in UTF-16LE with its mark.
        std::string wide = "\xFF\xFE";
        for (const char16_t u : std::u16string(u"觀自在菩薩\r\n阿彌陀"))
            wide += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        dir.write("coll/wide.txt", wide);
        dir.write("coll/other.txt", ansi("须菩提\r\n"));
    }
};

TEST(SearchTool, FoldAndContextAsGolden) {
    FoldCollection c;
    const ToolResult r =
        runTool({"search", "--contents", "--fold", "--context", "coll", "阿弥陀"}, q(c.dir.path()));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string want =
        testsupport::readFile(LUMVEX_TEST_DATA "/tools/search_fold_context.txt");
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(r.out == want) << difference(r.out, want);
}

TEST(SearchTool, FoldOffFindsOnlyTheFormTyped) {
    FoldCollection c;
    const ToolResult plain =
        runTool({"search", "--contents", "--context", "coll", "阿弥陀"}, q(c.dir.path()));
    EXPECT_EQ(plain.out, "阿弥陀经\tcoll/simp.txt\t阿弥陀经 \n");
    // Titles fold too; a title hit has no occurrence in a file, so its context is empty.
    const ToolResult titles =
        runTool({"search", "--fold", "--context", "coll", "经"}, q(c.dir.path()));
    EXPECT_EQ(titles.out,
              "佛說阿彌陀經\tcoll/trad.txt\t\n阿弥陀经\tcoll/simp.txt\t\n心經\tcoll/wide.txt\t\n"
              "金刚经\tcoll/other.txt\t\n");
    EXPECT_EQ(runTool({"search", "coll", "经"}, q(c.dir.path())).out,
              "阿弥陀经\tcoll/simp.txt\n金刚经\tcoll/other.txt\n");
}

// The context is the text as a reading window shows it: a link's tags around the hit, or a tag
// cut by the context's edge, never reach the line.
TEST(SearchTool, TheContextShowsNoMarkupThroughTheThreadAndTheIndex) {
    testsupport::TempDir dir;
    dir.write("coll/toc.xml", "<TOC NAME=\"c\"><ITEM FILE=\"a.txt\">A</ITEM></TOC>");
    dir.write("coll/a.txt", ansi("见<LINK file=b.txt>明月</LINK>之光<PIC file=1.gif>后"));
    // The bytes around the hit cut into the link tag before it and the picture tag after it;
    // what is shown keeps only the whole characters between the tags.
    const std::string want = "A\tcoll/a.txt\t" + std::string("明月之光") + "\n";
    EXPECT_EQ(runTool({"search", "--contents", "--context", "--no-index", "coll", "明月"},
                      q(dir.path()))
                  .out,
              want);
    ASSERT_EQ(runTool({"index", "build", "coll"}, q(dir.path())).status, 0);
    EXPECT_EQ(runTool({"search", "--contents", "--context", "coll", "明月"}, q(dir.path())).out,
              want);
}

TEST(SearchTool, UsageAndBadInput) {
    Collection c;
    EXPECT_EQ(c.search({"coll"}).status, 2);
    EXPECT_EQ(c.search({"--bogus", "coll", "x"}).status, 2);
    const ToolResult blank = c.search({"--contents", "coll", " \t　"});
    EXPECT_EQ(blank.status, 2);
    EXPECT_NE(blank.err.find("blanks"), std::string::npos) << blank.err;
    const ToolResult missing = c.search({"nowhere", "x"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nowhere"), std::string::npos) << missing.err;
    // Nothing found is no error.
    const ToolResult none = c.search({"--contents", "coll", "量子"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
}

} // namespace

namespace {

// The title search as the front answers it, from the catalog cache and, before the cache is
// made, from the loaded tree, lists what the search thread lists over the parsed catalog.
TEST(SearchTool, TitlesFromTheCacheAreTheSearchThreadsHits) {
    Collection c;
    testsupport::backdate(c.dir.path());
    // The thread, in the program behind the front, with a cache of its own.
    testsupport::TempDir threadCache;
    const auto thread = [&](const QStringList &args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CACHE_HOME", q(threadCache.path()));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(q(c.dir.path()));
        testsupport::startProgram(p, LUMVEX_BIN_DIR "/lumvex-tool-qt",
                                  QStringList{"search", "--no-index"} + args);
        p.waitForFinished(60000);
        return p.readAllStandardOutput().toStdString();
    };
    testsupport::TempDir cache;
    for (const QStringList &args :
         {QStringList{"coll", "月"}, QStringList{"--fold", "coll", "關山"},
          QStringList{"--context", "coll", "明月"}, QStringList{"coll", "UTF"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const std::string want = thread(args);
        ASSERT_FALSE(want.empty());
        for (const char *when : {"before the cache", "from the cache"}) {
            const ToolResult r =
                runTool(QStringList{"search"} + args, q(c.dir.path()), q(cache.path()));
            EXPECT_EQ(r.status, 0) << when << ": " << r.err;
            EXPECT_TRUE(r.out == want) << when << "\n" << difference(r.out, want);
        }
    }
    EXPECT_EQ(QDir(q(cache.path() + "Lumvex")).entryList(QDir::Files).size(), 1)
        << "the searches made one entry and read it";
}

// The front starts without Qt: catalog and title search load no Qt library, and everything
// else still reaches the program that has them.
TEST(SearchTool, TheFrontLinksNoQtLibraryAndHandsTheRestOn) {
    QProcess ldd;
    ldd.start("ldd", {QString(LUMVEX_BIN_DIR) + "/lumvex-tool"});
    ASSERT_TRUE(ldd.waitForFinished(60000));
    const std::string libraries = ldd.readAllStandardOutput().toStdString();
    ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("Qt6"), std::string::npos) << libraries;

    Collection c;
    const ToolResult contents = c.search({"--contents", "coll", "春眠"});
    EXPECT_EQ(contents.out, "春晓\tcoll/cx.txt\n") << contents.err;
    const ToolResult unknown = c.search({"--nonsense", "coll", "x"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown option '--nonsense'"), std::string::npos) << unknown.err;
    const ToolResult other = runTool({"frobnicate"});
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("unknown command 'frobnicate'"), std::string::npos) << other.err;
}

} // namespace
