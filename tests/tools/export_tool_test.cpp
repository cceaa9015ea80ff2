// lumvex-tool export: the reader's document written out, built as the reading window builds it.
#include "tools/coretool.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

using coretool::q;
using coretool::runTool;

namespace {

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

TEST(ExportTool, UsageErrors) {
    testsupport::TempDir d;
    const std::string file = d.write("t.txt", "text");
    struct Row {
        const char *fault;
        QStringList args;
        int status;
    };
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
