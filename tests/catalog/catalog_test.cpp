/*
 * Writes toc.xml and toc.ini catalogs to temporary folders, loads them with FTocCatalog and checks
 * the tree, the messages, the return value and the catalog-wide values. The table rows run twice:
 * one test compares the load with an expected tree in text form, the other compares it with a load
 * through a cache folder. Callbacks, limits and Directory have to be set before loadCatalog, and
 * the tree and messages are read after it. Later tests cover the limits on work and nodes, files
 * without permissions and very deep nesting. The last ones drive TocTree directly for its
 * notifications and its lookup by path.
 */
#include "catalog/cataload.h"

#include "loadresult.h"

#include "platform/codepage.h"
#include "support/testsupport.h"
#include "uitext/uistrings.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using testsupport::ansi;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// A catalog loaded from files written to a temporary folder, with its messages collected.
struct Loaded {
    // The folder lives as long as the results, because tree() and the message checks compare
    // against its path.
    testsupport::TempDir dir;
    FTocCatalog catalog;
    std::vector<std::string> messages;
    bool result = false;

    // Writes the files, sets up the catalog and loads it at once, so a test only looks at the
    // outcome. The message callback captures this, so a copied or moved object would still report
    // into the old one.
    explicit Loaded(const Files &files, int defaultEncode = 0) {
        for (const auto &[name, bytes] : files)
            dir.write(name, bytes);
        catalog.OnMessage = [this](const std::string &m) { messages.push_back(m); };
        catalog.DefaultEncode = defaultEncode;
        catalog.Directory = dir.path();
        result = catalog.loadCatalog();
    }

    // One line per node in tree order: indent, F or I, title, '|', path below the folder.
    std::vector<std::string> tree() const {
        // The walk meets a parent before its children and finishes a folder before its next
        // sibling, so the expected lists read like an indented outline.
        std::vector<std::string> out;
        const TocTree &t = catalog.tree();
        for (const TocNode *n = t.first(); n; n = t.next(n)) {
            std::string path = n->data()->Path();
            // rfind with position 0 can match only at the start, so this is a prefix check, and
            // the erase below depends on it. It has to be EXPECT: ASSERT returns without a value
            // and does not compile in a function that returns one.
            EXPECT_EQ(path.rfind(dir.path(), 0), 0u) << path;
            path.erase(0, dir.path().size());
            // Two spaces per level: an item at level 2 gives "    I First Text|vol1/t001.txt". The
            // root's path is the folder itself, so nothing follows its '|'.
            out.push_back(std::string(static_cast<size_t>(2 * n->level()), ' ') +
                          (n->data()->Kind == nkItem ? "I " : "F ") + std::string(n->text()) + "|" +
                          path);
            // Checked here for each node walked, so every test that calls tree() also covers the
            // image and the link from the data back to its node.
            EXPECT_EQ(n->imageIndex(), n->data()->Kind == nkItem ? imgItem : imgFolder);
            EXPECT_EQ(n->data()->TreeNode, n);
        }
        return out;
    }
};

std::string xml(std::string_view body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + std::string(body);
}

// One row of the table: the files to write and everything the load must give back.
struct CatalogCase {
    const char *name;
    // Names are relative to the temporary folder and may lead into sub-folders, such as
    // "vol2/toc.xml".
    Files files;
    // In the format of Loaded::tree(); an empty list means that no node at all was added.
    std::vector<std::string> tree;
    // Each expected message must contain its text; none expected: no message at all.
    std::vector<std::string> messages;
    // Not the same as having no messages: a wrong document element is reported and the load still
    // returns true.
    bool result;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CatalogCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const CatalogCase &c, std::ostream *os) {
    *os << c.name;
}

class Catalog : public ::testing::TestWithParam<CatalogCase> {};

TEST_P(Catalog, LoadsTreeAndReports) {
    const CatalogCase &c = GetParam();
    Loaded l(c.files);
    EXPECT_EQ(l.tree(), c.tree);
    // ASSERT, because the loop below uses the row's indexes on the messages received.
    ASSERT_EQ(l.messages.size(), c.messages.size());
    for (size_t i = 0; i < c.messages.size(); ++i) {
        // Messages are matched in order and by substring, so a row fixes only the part that
        // matters to it.
        EXPECT_NE(l.messages[i].find(c.messages[i]), std::string::npos) << l.messages[i];
        // Every message names the catalog file it is about.
        EXPECT_NE(l.messages[i].find(l.dir.path()), std::string::npos) << l.messages[i];
    }
    EXPECT_EQ(l.result, c.result);
}

// A load from the cache gives what parsing gives, faults and all.
TEST_P(Catalog, LoadsTheSameFromItsCache) {
    const CatalogCase &c = GetParam();
    testsupport::TempDir dir, cache;
    for (const auto &[name, bytes] : c.files)
        dir.write(name, bytes);
    testsupport::backdate(dir.path());
    expectCacheGivesTheSame(dir.path(), cache.path());
}

// Used by the first table row and by TakenFromTocElement. The row sees the titles and paths; HOME
// and ENCODING show up only in the other test.
const std::string sampleToc =
    xml(R"(<TOC NAME="Sample Collection" HOME="index.txt" ENCODING="DEFAULT">
  <DIR NAME="Volume One" DIRNAME="vol1">
    <ITEM FILE="t001.txt">First Text</ITEM>
    <ITEM FILE="t002.txt">Second Text</ITEM>
  </DIR>
  <ITEM FILE="notes.txt">Notes</ITEM>
</TOC>)");

// The first field becomes the test name, so it must be unique and hold only letters, digits and
// underscores. A fault inside a TOC returns false and keeps the nodes added before it, while text
// that is not well formed, or a TOC without NAME, leaves none. A wrong document element or a line
// leading back to its own folder is reported and the load goes on. Positions count the line xml()
// puts first: in "toc.xml:3:14" the DIR stands on the second line of the body, and <DIR NAME="D">
// is 14 characters long.
INSTANTIATE_TEST_SUITE_P(
    Documents, Catalog,
    ::testing::Values(
        CatalogCase{"folders_and_items_in_file_order",
                    {{"toc.xml", sampleToc}},
                    {"F Sample Collection|", "  F Volume One|vol1/",
                     "    I First Text|vol1/t001.txt", "    I Second Text|vol1/t002.txt",
                     "  I Notes|notes.txt"},
                    {},
                    true},
        CatalogCase{
            "empty_dir_gives_childless_folder",
            {{"toc.xml",
              xml(R"(<TOC NAME="T"><DIR NAME="E" DIRNAME="e"/><ITEM FILE="x">X</ITEM></TOC>)")}},
            {"F T|", "  F E|e/", "  I X|x"},
            {},
            true},
        CatalogCase{
            "dir_inside_dir_nests_folders",
            {{"toc.xml",
              xml(R"(<TOC NAME="T"><DIR NAME="A" DIRNAME="a"><DIR NAME="B" DIRNAME="b"><ITEM FILE="x.txt">X</ITEM></DIR></DIR><ITEM FILE="y">Y</ITEM></TOC>)")}},
            {"F T|", "  F A|a/", "    F B|a/b/", "      I X|a/b/x.txt", "  I Y|y"},
            {},
            true},
        CatalogCase{
            "backslashes_in_file_and_dirname_become_slashes",
            {{"toc.xml",
              xml(R"(<TOC NAME="T"><DIR NAME="A" DIRNAME="a\b"><ITEM FILE="c\d.txt">D</ITEM></DIR></TOC>)")}},
            {"F T|", "  F A|a/b/", "    I D|a/b/c/d.txt"},
            {},
            true},
        CatalogCase{
            "other_elements_skipped_with_content",
            {{"toc.xml",
              xml(R"(<TOC NAME="T">text<!-- c --><?pi x?><NOTE><ITEM FILE="n">N</ITEM></NOTE><item FILE="l">L</item><ITEM FILE="x">X</ITEM></TOC>)")}},
            {"F T|", "  I X|x"},
            {},
            true},
        CatalogCase{
            "entity_in_item_text_is_one_run",
            {{"toc.xml", xml(R"(<TOC NAME="T"><ITEM FILE="x">A &amp; B&#x4F60;</ITEM></TOC>)")}},
            {"F T|", "  I A & B\xC4\xE3|x"},
            {},
            true},
        CatalogCase{
            "empty_item_has_empty_title",
            {{"toc.xml", xml(R"(<TOC NAME="T"><ITEM FILE="a"/><ITEM FILE="b"></ITEM></TOC>)")}},
            {"F T|", "  I |a", "  I |b"},
            {},
            true},
        CatalogCase{
            "chars_outside_code_page_become_references",
            {{"toc.xml",
              xml("<TOC NAME=\"A\xE4\xB6\xB6\"><ITEM FILE=\"x\">\xE2\x82\xAC</ITEM></TOC>")}},
            {"F A[U+4DB6]|", "  I [U+20AC]|x"},
            {},
            true},
        CatalogCase{"lower_case_toc_rejected",
                    {{"toc.xml", xml(R"(<toc NAME="T"><ITEM FILE="x">X</ITEM></toc>)")}},
                    {},
                    {UiString(kUiBadCatalog)},
                    true},
        CatalogCase{
            "prefixed_names_are_other_elements",
            {{"toc.xml",
              xml(R"(<TOC NAME="T" xmlns:x="urn:x"><x:ITEM FILE="a">A</x:ITEM><x:DIR NAME="D" DIRNAME="d"/><ITEM FILE="b">B</ITEM></TOC>)")}},
            {"F T|", "  I B|b"},
            {},
            true},
        CatalogCase{"prefixed_document_element_rejected",
                    {{"toc.xml", xml(R"(<x:TOC xmlns:x="urn:x" NAME="T"/>)")}},
                    {},
                    {UiString(kUiBadCatalog)},
                    true},
        CatalogCase{"not_well_formed_adds_nothing",
                    {{"toc.xml", xml("<TOC NAME=\"T\">\n<ITEM FILE=\"a\">A</ITEM>\n<DIR NAME=\"D\" "
                                     "DIRNAME=\"d\">\n</TOC>")}},
                    {},
                    {"toc.xml:5:"},
                    false},
        CatalogCase{"toc_without_name_adds_nothing",
                    {{"toc.xml", xml(R"(<TOC HOME="h"><ITEM FILE="a">A</ITEM></TOC>)")}},
                    {},
                    {"toc.xml:2:"},
                    false},
        CatalogCase{
            "dir_without_dirname_stops_and_keeps_earlier_nodes",
            {{"toc.xml", xml("<TOC NAME=\"T\"><ITEM FILE=\"a\">A</ITEM>\n<DIR NAME=\"D\"><ITEM "
                             "FILE=\"b\">B</ITEM></DIR><ITEM FILE=\"c\">C</ITEM></TOC>")}},
            {"F T|", "  I A|a"},
            {"toc.xml:3:14: DIR has no DIRNAME"},
            false},
        CatalogCase{
            "dir_without_name_stops",
            {{"toc.xml", xml(R"(<TOC NAME="T"><DIR DIRNAME="d"/><ITEM FILE="c">C</ITEM></TOC>)")}},
            {"F T|"},
            {"NAME"},
            false},
        CatalogCase{
            "item_without_file_stops_inside_dir",
            {{"toc.xml",
              xml(R"(<TOC NAME="T"><DIR NAME="D" DIRNAME="d"><ITEM FILE="a">A</ITEM><ITEM>B</ITEM></DIR><ITEM FILE="c">C</ITEM></TOC>)")}},
            {"F T|", "  F D|d/", "    I A|d/a"},
            {"FILE"},
            false},
        CatalogCase{
            "item_holding_element_stops",
            {{"toc.xml",
              xml(R"(<TOC NAME="T"><ITEM FILE="a">A</ITEM><ITEM FILE="b">x<B>y</B></ITEM></TOC>)")}},
            {"F T|", "  I A|a"},
            {"element"},
            false},
        CatalogCase{"item_holding_comment_stops",
                    {{"toc.xml", xml(R"(<TOC NAME="T"><ITEM FILE="b">x<!-- c --></ITEM></TOC>)")}},
                    {"F T|"},
                    {"comment"},
                    false},
        CatalogCase{
            "item_holding_cdata_stops",
            {{"toc.xml", xml(R"(<TOC NAME="T"><ITEM FILE="b"><![CDATA[x]]></ITEM></TOC>)")}},
            {"F T|"},
            {"CDATA"},
            false},
        CatalogCase{"toc_xml_wins_over_toc_ini",
                    {{"toc.xml", xml(R"(<TOC NAME="X"/>)")},
                     {"toc.ini", "[this]\ntitle=I\n[toc]\na.txt=A\n"}},
                    {"F X|"},
                    {},
                    true},
        CatalogCase{"catalog_file_name_in_capitals_found",
                    {{"TOC.XML", xml(R"(<TOC NAME="X"/>)")}},
                    {"F X|"},
                    {},
                    true},
        CatalogCase{"no_catalog_file_gives_empty_tree", {{"readme.txt", "x"}}, {}, {}, true},
        CatalogCase{
            "ini_items_and_sub_catalog_in_line_order",
            {{"toc.ini", "[this]\ntitle=Ini\n[toc]\nvol2=Volume Two\na.txt=A\nmissing.txt=M\n"},
             {"vol2/toc.xml", xml(R"(<TOC NAME="Two"><ITEM FILE="t.txt">T</ITEM></TOC>)")}},
            {"F Ini|", "  F Two|vol2/", "    I T|vol2/t.txt", "  I A|a.txt", "  I M|missing.txt"},
            {},
            true},
        CatalogCase{"ini_without_title_gets_default",
                    {{"toc.ini", "[toc]\na.txt=A\nb.txt=\n"}},
                    {"F " + UiString(kUiUntitled) + "|", "  I A|a.txt", "  I |b.txt"},
                    {},
                    true},
        CatalogCase{"ini_keys_with_backslashes",
                    {{"toc.ini", "[this]\ntitle=I\n[toc]\nsub\\x.txt=X\nsub\\=S\n"},
                     {"sub/toc.ini", "[this]\ntitle=Sub\n"}},
                    {"F I|", "  I X|sub/x.txt", "  F Sub|sub/"},
                    {},
                    true},
        CatalogCase{
            "ini_folder_without_catalog_adds_nothing",
            {{"toc.ini", "[this]\ntitle=I\n[toc]\nempty=E\na=A\n"}, {"empty/readme.txt", "x"}},
            {"F I|", "  I A|a"},
            {},
            true},
        CatalogCase{"ini_goes_on_after_wrong_document_element",
                    {{"toc.ini", "[this]\ntitle=I\n[toc]\nbad=B\na=A\n"},
                     {"bad/toc.xml", xml(R"(<CATALOG NAME="C"/>)")}},
                    {"F I|", "  I A|a"},
                    {UiString(kUiBadCatalog)},
                    true},
        CatalogCase{
            "ini_stops_at_sub_catalog_fault",
            {{"toc.ini", "[this]\ntitle=I\n[toc]\na=A\nbad=B\nc=C\n"},
             {"bad/toc.xml", xml(R"(<TOC NAME="Bad"><ITEM FILE="x">X</ITEM><ITEM/></TOC>)")}},
            {"F I|", "  I A|a", "  F Bad|bad/", "    I X|bad/x"},
            {"FILE"},
            false},
        CatalogCase{"ini_line_leading_back_to_own_folder",
                    {{"toc.ini", "[this]\ntitle=I\n[toc]\n.=Self\nsub=S\na=A\n"},
                     {"sub/toc.ini", "[this]\ntitle=Sub\n[toc]\n..=Up\n"}},
                    {"F I|", "  F Sub|sub/", "  I A|a"},
                    {"toc.ini: . leads back", "sub/toc.ini: .. leads back"},
                    true}),
    [](const auto &info) { return info.param.name; });

TEST(CatalogValues, TakenFromTocElement) {
    Loaded l(Files{{"toc.xml", sampleToc}});
    EXPECT_EQ(l.catalog.Title, "Sample Collection");
    EXPECT_EQ(l.catalog.Home, "index.txt");
    EXPECT_EQ(l.catalog.EncodingName, "DEFAULT");
    EXPECT_EQ(l.catalog.Encoding, 0);
}

// The ENCODING attribute is a value the catalog hands on. It is separate from the encoding in the
// XML declaration, which xml() sets to UTF-8 for all these documents.
TEST(CatalogValues, EncodingRules) {
    // An empty attr leaves <TOC NAME="T" />, a valid element with no ENCODING at all.
    const auto doc = [](std::string_view attr) {
        return Files{{"toc.xml", xml("<TOC NAME=\"T\" " + std::string(attr) + "/>")}};
    };
    {
        // The name is turned to upper case before it is stored, and its lower-case spelling still
        // finds code 2.
        Loaded l(doc("ENCODING=\"utf-8\""));
        EXPECT_EQ(l.catalog.EncodingName, "UTF-8");
        EXPECT_EQ(l.catalog.Encoding, 2);
    }
    {
        // With no ENCODING attribute the code comes from DefaultEncode, here 4.
        Loaded l(doc(""), 4);
        EXPECT_EQ(l.catalog.Encoding, 4);
    }
    {
        // An unknown value keeps the code an earlier catalog set.
        Loaded l(doc("ENCODING=\"UTF-16\""));
        // The checks below mean something only if the first load really set 3, so the test stops
        // here otherwise.
        ASSERT_EQ(l.catalog.Encoding, 3);
        testsupport::TempDir other;
        other.write("toc.xml", xml(R"(<TOC NAME="U" ENCODING="gbk"/>)"));
        // The same catalog object loads a second folder. The new title and EncodingName show that
        // the second document was read, while the code stays 3.
        l.catalog.Directory = other.path();
        EXPECT_TRUE(l.catalog.loadCatalog());
        EXPECT_EQ(l.catalog.EncodingName, "GBK");
        EXPECT_EQ(l.catalog.Encoding, 3);
        EXPECT_EQ(l.catalog.Title, "U");
    }
    {
        // The same kind of unknown name on a fresh catalog, with no earlier code to keep and
        // DefaultEncode at 0, leaves 0.
        Loaded l(doc("ENCODING=\"SHIFT-JIS\""));
        EXPECT_EQ(l.catalog.Encoding, 0);
    }
}

TEST(CatalogValues, NestedCatalogOverwritesAndIniSetsNone) {
    // The root node takes its title from toc.ini, yet the catalog's Title, Home and Encoding come
    // from the toc.xml one folder down. "UTF-16B" has its own code, 4, beside 3 for "UTF-16".
    Loaded l(Files{{"toc.ini", "[this]\ntitle=Ini\n[toc]\nvol2=Volume Two\n"},
                   {"vol2/toc.xml", xml(R"(<TOC NAME="Two" HOME="h.txt" ENCODING="UTF-16B"/>)")}});
    EXPECT_EQ(l.catalog.Title, "Two");
    EXPECT_EQ(l.catalog.Home, "h.txt");
    EXPECT_EQ(l.catalog.Encoding, 4);

    Loaded ini(Files{{"toc.ini", "[this]\ntitle=Ini\n"}});
    // The ini root's default title is the node's, not the catalog's: the catalog-wide values
    // start empty and only a toc.xml sets them.
    EXPECT_EQ(ini.catalog.Title, "");
    EXPECT_EQ(ini.catalog.Home, "");
    EXPECT_EQ(ini.catalog.EncodingName, "");
}

TEST(CatalogValues, HomePageAskedForOnlyAfterCompleteLoad) {
    testsupport::TempDir dir;
    FTocCatalog catalog;
    catalog.OnMessage = [](const std::string &) {};
    std::vector<std::string> opened;
    // Collects the title of the root passed in, over all three loads, so the list shows which load
    // asked.
    catalog.OnOpenHome = [&opened](TocNode *root) { opened.emplace_back(root->text()); };
    catalog.Directory = dir.path();

    // Complete and with a HOME: this load is the one that asks.
    dir.write("toc.xml", xml(R"(<TOC NAME="T" HOME="index.txt"><ITEM FILE="a">A</ITEM></TOC>)"));
    catalog.loadCatalog();
    EXPECT_EQ(opened, std::vector<std::string>{"T"});

    // HOME is present, but the ITEM without FILE stops the load, so there is no request.
    dir.write("toc.xml", xml(R"(<TOC NAME="F" HOME="index.txt"><ITEM>A</ITEM></TOC>)"));
    catalog.loadCatalog();
    // This load completes but names no HOME. The list staying at one entry also shows that
    // "index.txt" from the loads before is not used again.
    dir.write("toc.xml", xml(R"(<TOC NAME="N"/>)"));
    catalog.loadCatalog();
    EXPECT_EQ(opened, std::vector<std::string>{"T"});
}

// Converts UTF-8 with glibc, to write a document in its declared encoding.
std::string encodeAs(const std::string &utf8, const char *to) {
    // iconv_open reports failure with the value -1 cast to iconv_t, not with null.
    iconv_t cd = iconv_open(to, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << to;
    // Four output bytes for each input byte is ample for the encodings used here: ASCII grows from
    // one byte to two in UTF-16, and a GB18030 character takes at most four.
    std::string in = utf8, out(utf8.size() * 4 + 16, '\0');
    char *ip = in.data(), *op = out.data();
    size_t il = in.size(), ol = out.size();
    // iconv moves the pointers and counts both sizes down, so ol ends as the unused room. For "A"
    // to UTF-16LE the buffer has 20 bytes, 18 stay unused and the resize below keeps 2.
    EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << to;
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

// The encoding the document declares and the one its bytes are written in are separate fields, so
// a row can make them differ, as the one declared gb2312 but written as GBK does.
struct EncodingCase {
    const char *name;
    const char *declared;
    const char *iconvName;
    // Bytes put in front of the encoded document, empty for none. The UTF-16LE and UTF-16BE
    // converters write no mark of their own, so a row that wants one gives it here.
    const char *bom;
    std::string title; // UTF-8
};

void PrintTo(const EncodingCase &c, std::ostream *os) {
    *os << c.name;
}

class CatalogEncoding : public ::testing::TestWithParam<EncodingCase> {};

// The title stands in an attribute that becomes a title, in a file name and in element text, so
// one row checks the conversion on all three ways into the tree.
TEST_P(CatalogEncoding, DeclaredEncodingLoads) {
    const EncodingCase &c = GetParam();
    const std::string doc = "<?xml version=\"1.0\" encoding=\"" + std::string(c.declared) +
                            "\"?>\n<TOC NAME=\"" + c.title + "\"><ITEM FILE=\"" + c.title +
                            ".txt\">" + c.title + "</ITEM></TOC>\n";
    Loaded l(Files{{"toc.xml", c.bom + encodeAs(doc, c.iconvName)}});
    EXPECT_TRUE(l.messages.empty()) << (l.messages.empty() ? "" : l.messages[0]);
    // The tree holds code page bytes, not UTF-8, so the title has to be converted before
    // comparing.
    const std::string t = ansi(c.title);
    EXPECT_EQ(l.tree(), (std::vector<std::string>{"F " + t + "|", "  I " + t + "|" + t + ".txt"}));
}

TEST_P(CatalogEncoding, LoadsTheSameFromItsCache) {
    const EncodingCase &c = GetParam();
    // Built as in DeclaredEncodingLoads, so both tests work on the same bytes. Keep the two in
    // step.
    const std::string doc = "<?xml version=\"1.0\" encoding=\"" + std::string(c.declared) +
                            "\"?>\n<TOC NAME=\"" + c.title + "\"><ITEM FILE=\"" + c.title +
                            ".txt\">" + c.title + "</ITEM></TOC>\n";
    testsupport::TempDir dir, cache;
    dir.write("toc.xml", c.bom + encodeAs(doc, c.iconvName));
    testsupport::backdate(dir.path());
    expectCacheGivesTheSame(dir.path(), cache.path());
}

// The utf8 and gb18030 rows include U+20000, four bytes in UTF-8 (F0 A0 80 80) and two units in
// UTF-16, to cover characters beyond the first 65536. The gb18030 row adds U+20AC, which the table
// above shows coming out as a reference.
INSTANTIATE_TEST_SUITE_P(
    Declarations, CatalogEncoding,
    ::testing::Values(
        EncodingCase{"utf8", "UTF-8", "UTF-8", "", "\xE4\xB8\xAD\xE6\x96\x87\xF0\xA0\x80\x80"},
        EncodingCase{"utf16_little_endian_with_mark", "UTF-16", "UTF-16LE", "\xFF\xFE",
                     "\xE4\xB8\xAD\xE6\x96\x87"},
        EncodingCase{"utf16_big_endian_with_mark", "UTF-16", "UTF-16BE", "\xFE\xFF",
                     "\xE4\xB8\xAD\xE6\x96\x87"},
        // Without a mark the first bytes (00 3C, 3C 00) tell the byte order.
        EncodingCase{"utf16_big_endian_without_mark", "UTF-16", "UTF-16BE", "",
                     "\xE4\xB8\xAD\xE6\x96\x87"},
        EncodingCase{"utf16_little_endian_without_mark", "UTF-16", "UTF-16LE", "",
                     "\xE4\xB8\xAD\xE6\x96\x87"},
        EncodingCase{"gb2312", "GB2312", "GB2312", "", "\xE4\xB8\xAD\xE6\x96\x87"},
        // 錄 is in GBK but not in GB2312; Windows read such catalogs, so must we.
        EncodingCase{"gb2312_holding_gbk_chars", "gb2312", "GBK", "", "\xE7\x9B\xAE\xE9\x8C\x84"},
        EncodingCase{"gbk", "GBK", "GBK", "", "\xE7\x9B\xAE\xE9\x8C\x84"},
        EncodingCase{"gb18030_beyond_code_page", "GB18030", "GB18030", "",
                     "\xE4\xB8\xAD\xF0\xA0\x80\x80\xE2\x82\xAC"},
        EncodingCase{"big5", "Big5", "BIG5", "", "\xE7\xB6\x93\xE5\x85\xB8"}),
    [](const auto &info) { return info.param.name; });

// Folders f0..fN where every toc.ini lists the next folder twice: the loads double per level.
Files doublingFolders(int depth) {
    Files files;
    for (int i = 0; i < depth; ++i) {
        // The path is relative to the folder of the toc.ini, so "../f1" in f0 names its neighbour.
        // No folder leads back to one it was reached from, so the check for such loops cannot end
        // the load. With depth 2, f1 is listed twice and f2 is reached four times.
        const std::string next = "../f" + std::to_string(i + 1);
        files.push_back(
            {"f" + std::to_string(i) + "/toc.ini", "[toc]\n" + next + "=a\n" + next + "=b\n"});
    }
    // The last folder lists a plain item, which ends the chain.
    files.push_back({"f" + std::to_string(depth) + "/toc.ini", "[toc]\nx.txt=X\n"});
    return files;
}

TEST(CatalogWork, AFolderListedOverAndOverStopsTheLoad) {
    // Depth 40 would take ages without the limit: 2^40 loads of the last folder.
    testsupport::TempDir dir;
    for (const auto &[name, bytes] : doublingFolders(40))
        dir.write(name, bytes);
    FTocCatalog catalog;
    std::vector<std::string> messages;
    catalog.OnMessage = [&](const std::string &m) { messages.push_back(m); };
    catalog.MaxFolderLoads = 8;
    // The load starts in f0, since the temporary folder itself holds no catalog file.
    catalog.Directory = dir.path() + "f0/";
    EXPECT_FALSE(catalog.loadCatalog());
    // Exactly one message: the stop passes up through all the nested loads without being reported
    // again.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("loaded more than 8 times"), std::string::npos) << messages[0];
    EXPECT_FALSE(catalog.tree().isEmpty()) << "the nodes before the limit stay";
}

TEST(CatalogWork, TheNodeLimitStopsTheLoad) {
    struct Row {
        const char *fault;
        Files files;
    };
    // The root counts as a node. In the ini row the root, A and B make 3 and C is one too many; in
    // the xml row T, A and B make 3 and the folder D is, so both items and folders are held to the
    // limit.
    const Row rows[] = {
        {"ini items past the limit", {{"toc.ini", "[toc]\na=A\nb=B\nc=C\nd=D\n"}}},
        {"xml items past the limit",
         {{"toc.xml", xml(R"(<TOC NAME="T"><ITEM FILE="a">A</ITEM><ITEM FILE="b">B</ITEM>)"
                          R"(<DIR NAME="D" DIRNAME="d"><ITEM FILE="c">C</ITEM></DIR></TOC>)")}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fault);
        testsupport::TempDir dir;
        for (const auto &[name, bytes] : row.files)
            dir.write(name, bytes);
        FTocCatalog catalog;
        std::vector<std::string> messages;
        catalog.OnMessage = [&](const std::string &m) { messages.push_back(m); };
        catalog.MaxNodes = 3;
        catalog.Directory = dir.path();
        EXPECT_FALSE(catalog.loadCatalog());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("passes 3 nodes"), std::string::npos) << messages[0];
        // Exactly 3 means that the node that would pass the limit is not added and those before it
        // stay.
        int nodes = 0;
        for (const TocNode *n = catalog.tree().first(); n; n = catalog.tree().next(n))
            ++nodes;
        EXPECT_EQ(nodes, 3);
    }
}

TEST(CatalogUnreadable, WhatCannotBeReadIsReportedWhatIsMissingIsNot) {
    struct Row {
        const char *fault;
        Files files;
        const char *unreadable; // made unreadable (mode 0), relative to the folder
        std::vector<std::string> tree;
        // Ends in ": " because the test appends the system's error text and compares the whole
        // message.
        const char *message; // the path the one message names, relative; null for none
    };
    // An unreadable sub-folder is reported and adds no node, yet the lines after it still load. A
    // sub-folder that does not exist becomes an item without any message.
    const Row rows[] = {
        {"catalog folder without permissions",
         {{"c/toc.xml", xml(R"(<TOC NAME="T"/>)")}},
         "c",
         {},
         "c/toc.xml: "},
        {"unreadable sub-folder named by toc.ini",
         {{"c/toc.ini", "[this]\ntitle=T\n[toc]\nsub=S\na.txt=A\n"},
          {"c/sub/toc.xml", xml(R"(<TOC NAME="Sub"/>)")}},
         "c/sub",
         {"F T|c/", "  I A|c/a.txt"},
         "c/sub/toc.xml: "},
        {"unreadable toc.xml named once",
         {{"c/toc.xml", xml(R"(<TOC NAME="T"/>)")}},
         "c/toc.xml",
         {},
         "c/toc.xml: "},
        {"unreadable toc.ini", {{"c/toc.ini", "[toc]\na.txt=A\n"}}, "c/toc.ini", {}, "c/toc.ini: "},
        {"missing sub-folder is an item, quietly",
         {{"c/toc.ini", "[this]\ntitle=T\n[toc]\nnone=N\n"}},
         nullptr,
         {"F T|c/", "  I N|c/none"},
         nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fault);
        testsupport::TempDir dir;
        for (const auto &[name, bytes] : row.files)
            dir.write(name, bytes);
        // Everything else stays open to the other user.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        // Most rows have no c/sub. The result is ignored because chmod simply fails there.
        for (const char *d : {"c", "c/sub"})
            ::chmod(dir.file(d).c_str(), 0755);
        for (const auto &[name, bytes] : row.files)
            ::chmod(dir.file(name).c_str(), 0644);
        // Has to come after the modes above, which would otherwise make the path readable again.
        if (row.unreadable) {
            ASSERT_EQ(::chmod(dir.file(row.unreadable).c_str(), 0), 0);
        }
        FTocCatalog catalog;
        std::vector<std::string> messages;
        catalog.OnMessage = [&](const std::string &m) { messages.push_back(m); };
        catalog.Directory = dir.file("c/");
        {
            // Mode 0 does not stop root, so the load runs as another user. The braces end that
            // before the tree is read and the mode is put back.
            testsupport::UnprivilegedScope as;
            catalog.loadCatalog();
        }
        // The same line format as Loaded::tree(). Paths start with "c/" here because the catalog
        // folder lies one level below the temporary one.
        std::vector<std::string> tree;
        for (const TocNode *n = catalog.tree().first(); n; n = catalog.tree().next(n))
            tree.push_back(std::string(static_cast<size_t>(2 * n->level()), ' ') +
                           (n->data()->Kind == nkItem ? "I " : "F ") + std::string(n->text()) +
                           "|" + n->data()->Path().substr(dir.path().size()));
        EXPECT_EQ(tree, row.tree);
        if (!row.message) {
            // messages[0] is evaluated only if the check fails, which is when there is a message
            // to show.
            EXPECT_TRUE(messages.empty()) << messages[0];
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], dir.path() + row.message + "Permission denied");
        }
        // Gives the path its permissions back, so that the folder can be entered and emptied
        // again.
        if (row.unreadable) ::chmod(dir.file(row.unreadable).c_str(), 0755);
    }
}

TEST(CatalogDepth, DeepTreeClearsWithoutRecursion) {
    // Deep enough that destroying the tree node by node through recursion would exhaust the
    // stack.
    TocTree tree;
    // A null parent makes a top-level node. Each later pass hangs one child under the node before,
    // so 300000 nodes form a single chain with levels 0 to 299999.
    TocNode *n = nullptr;
    for (int i = 0; i < 300000; ++i)
        n = tree.addChild(n, {}, imgFolder, nkFolder, "/");
    EXPECT_EQ(n->level(), 299999);
    tree.clear();
    EXPECT_TRUE(tree.isEmpty());
}

TEST(CatalogDepth, NestingBeyondLongestPathStopsLoad) {
    // Each node holds its whole path: unbounded nesting would need memory by the square of the
    // depth. The load stops where the folder path outgrows what a file system can open.
    std::string doc = xml("<TOC NAME=\"T\">");
    for (int i = 0; i < 5000; ++i)
        doc += "<DIR NAME=\"d\" DIRNAME=\"d\">";
    doc += "<ITEM FILE=\"x\">X</ITEM>";
    for (int i = 0; i < 5000; ++i)
        doc += "</DIR>";
    doc += "</TOC>";
    FTocCatalog catalog;
    std::vector<std::string> messages;
    catalog.OnMessage = [&messages](const std::string &m) { messages.push_back(m); };
    // Parses the text in memory. The path only tells which folder the nodes belong to, here "/c/",
    // so no file is needed.
    EXPECT_FALSE(catalog.loadXmlDocument(nullptr, "/c/toc.xml", doc));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("too deep"), std::string::npos);
    // Follows the first child down to the deepest folder added. The document is one chain, so
    // there is no other branch to look at.
    const TocNode *n = catalog.tree().first();
    while (n->childCount() > 0)
        n = n->child(0);
    EXPECT_LE(n->data()->Path().size(), size_t{4096});
    // Each DIR adds "d/", two bytes, to the three of "/c/". 2046 folders give 3 + 2 * 2046 = 4095
    // bytes and one more would pass 4096, so the load must get beyond level 2000 but not near
    // 5000.
    EXPECT_GT(n->level(), 2000);
}

// The order of notifications a Qt model over the tree relies on.
class Recorder : public TocTreeObserver {
public:
    // Keeps a reference, so the tree must outlive the recorder.
    explicit Recorder(TocTree &tree) : m_tree(tree) {}
    std::vector<std::string> events;

    void nodeAboutToBeAdded(TocNode *parent, int row) override {
        // The tree must still be unchanged at this call: the new row equals the current child
        // count, which also shows that nodes are added at the end.
        EXPECT_EQ(row, m_tree.childCount(parent));
        events.push_back("add " + std::string(parent ? parent->text() : "-") + " " +
                         std::to_string(row));
    }
    void nodeAdded(TocNode *node) override {
        // By now the node must be reachable from its parent at the row it reports.
        EXPECT_EQ(m_tree.child(node->parent(), node->row()), node);
        events.push_back("added " + std::string(node->text()));
    }
    void treeAboutToBeCleared() override { events.push_back("clear"); }
    void treeCleared() override {
        // This call must come after the nodes are gone, unlike treeAboutToBeCleared, which comes
        // first.
        EXPECT_TRUE(m_tree.isEmpty());
        events.push_back("cleared");
    }
    // Called once the new index is in place, so reading it from the node gives the new value.
    void imageIndexChanged(TocNode *node) override {
        events.push_back("image " + std::string(node->text()) + " " +
                         std::to_string(node->imageIndex()));
    }

private:
    TocTree &m_tree;
};

TEST(CatalogTree, ObserverHearsInsertionsImagesAndClear) {
    FTocCatalog catalog;
    Recorder rec(catalog.tree());
    catalog.tree().setObserver(&rec);
    ASSERT_TRUE(catalog.loadXmlDocument(
        nullptr, "/c/toc.xml",
        xml(R"(<TOC NAME="T"><ITEM FILE="a">A</ITEM><ITEM FILE="b">B</ITEM></TOC>)")));
    // The pointer is good only until the clear below, which destroys the node.
    TocNode *b = catalog.tree().first()->child(1);
    catalog.tree().setImageIndex(b, imgOpenItem);
    catalog.tree().clear();
    // Clearing three nodes gives one pair of events, not one per node.
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"add - 0", "added T", "add T 0", "added A", "add T 1",
                                        "added B", "image B 2", "clear", "cleared"}));
    // The recorder is declared after the catalog and so destroyed first; without this the tree
    // would be left with a pointer to a dead observer.
    catalog.tree().setObserver(nullptr);
}

// The index by path answers what a walk of the tree in order would.
TEST(CatalogTree, FindByPathGivesTheFirstNodeInTreeOrder) {
    TocTree tree;
    // The path doubles as the title and every node is an item, since the lookup goes by path
    // alone.
    auto add = [&tree](TocNode *parent, const std::string &path) {
        return tree.addChild(parent, path, imgItem, nkItem, path);
    };
    TocNode *a = add(nullptr, "/c/a/");
    TocNode *b = add(nullptr, "/c/b/");
    TocNode *underB = add(b, "/c/same.txt");
    // These lookups come before more nodes are added on purpose: neither the hit nor the miss may
    // be held on to as the final answer.
    EXPECT_EQ(tree.findByPath("/c/same.txt"), underB);
    EXPECT_EQ(tree.findByPath("/c/new.txt"), nullptr);

    // Added after the lookups, under the earlier top-level node.
    TocNode *underA = add(a, "/c/same.txt");
    TocNode *added = add(b, "/c/new.txt");
    EXPECT_EQ(tree.findByPath("/c/same.txt"), underA) << "first in tree order, not first added";
    EXPECT_EQ(tree.findByPath("/c/new.txt"), added) << "a node added after a lookup is found";
    EXPECT_EQ(tree.findByPath("/c/SAME.txt"), nullptr) << "paths match exactly";
    EXPECT_EQ(tree.findByPath("/c/same.tx"), nullptr) << "a prefix is no match";
    EXPECT_EQ(tree.findByPath(""), nullptr);

    tree.clear();
    EXPECT_EQ(tree.findByPath("/c/same.txt"), nullptr) << "a cleared tree finds nothing";
    // The path is used again after the clear, so the lookup must give the new node and not the
    // destroyed one.
    TocNode *again = add(nullptr, "/c/same.txt");
    EXPECT_EQ(tree.findByPath("/c/same.txt"), again);
}

} // namespace
