// lumvex-tool decode and tokens: the decoded bytes and the markup tokens of a file.
#include "coretool.h"

#include "support/testsupport.h"
#include "text/decode.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QProcess>

#include <algorithm>

using namespace coretool;

namespace {

struct DecodeToolCase {
    const char *name;
    QStringList options;
    std::string bytes;
    std::string out;
    std::string lastErrLine;
};

void PrintTo(const DecodeToolCase &c, std::ostream *os) {
    *os << c.name;
}

class DecodeTool : public ::testing::TestWithParam<DecodeToolCase> {};

// Where two outputs part, for a readable failure of a long one.
std::string parting(const std::string &got, const std::string &want) {
    const size_t at = static_cast<size_t>(
        std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
    return std::to_string(got.size()) + " bytes for " + std::to_string(want.size()) +
           ", parting at byte " + std::to_string(at) + ": \"" + got.substr(at, 16) + "\" for \"" +
           want.substr(std::min(at, want.size()), 16) + "\"";
}

// The text goes out block by block as it is decoded: these put a character across the first
// block boundary (file offset DecodeBlockSize), or leave the end of a file to the last piece.
constexpr size_t kBlock = DecodeBlockSize;
const std::string kA(kBlock, 'a');
// n times the code unit of 'a' in UTF-16, little- or big-endian.
std::string units16(size_t n, bool bigEndian) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += bigEndian ? std::string("\0a", 2) : std::string("a\0", 2);
    return s;
}

TEST_P(DecodeTool, WritesBytesAndCode) {
    const DecodeToolCase &c = GetParam();
    testsupport::TempDir dir;
    const std::string file = dir.write("t.txt", c.bytes);
    const ToolResult r = runTool(QStringList{"decode"} + c.options + QStringList{q(file)});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == c.out) << parting(r.out, c.out);
    const auto errLines = lines(r.err);
    ASSERT_FALSE(errLines.empty());
    EXPECT_EQ(errLines.back(), c.lastErrLine);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DecodeTool,
    ::testing::Values(
        DecodeToolCase{"ff_fe_mark_detected",
                       {},
                       std::string("\xFF\xFE"
                                   "A\0\r\0\n\0",
                                   8),
                       "A\r\n",
                       "encoding 3"},
        DecodeToolCase{"fe_ff_mark_detected", {}, std::string("\xFE\xFF\0A", 4), "A", "encoding 4"},
        DecodeToolCase{"utf8_mark_detected",
                       {},
                       "\xEF\xBB\xBF"
                       "A",
                       "A",
                       "encoding 2"},
        DecodeToolCase{"single_byte_stays_8bit", {}, "\xC4", "\xC4", "encoding 0"},
        // Output is the code page's bytes, not converted for the terminal.
        DecodeToolCase{"given_utf8_gives_code_page_bytes",
                       {"--encoding", "2"},
                       "\xE4\xBD\xA0\nB",
                       "\xC4\xE3\r\nB",
                       "encoding 2"},
        DecodeToolCase{
            "unknown_code_without_mark_kept", {"--encoding", "9"}, "abc", "abc", "encoding 9"},
        DecodeToolCase{"double_byte_character_across_blocks_8bit",
                       {},
                       kA.substr(1) + "\xC4\xE3" + "b",
                       kA.substr(1) + "\xC4\xE3" + "b",
                       "encoding 0"},
        DecodeToolCase{"three_byte_sequence_across_blocks_utf8",
                       {"--encoding", "2"},
                       kA.substr(1) + "\xE4\xBD\xA0" + "b",
                       kA.substr(1) + "\xC4\xE3" + "b",
                       "encoding 2"},
        DecodeToolCase{"cr_lf_across_blocks_utf8_one_line_end",
                       {"--encoding", "2"},
                       kA.substr(1) + "\r\nb",
                       kA.substr(1) + "\r\nb",
                       "encoding 2"},
        // After the mark the reader starts at offset 2, so its first block ends 2 bytes later.
        DecodeToolCase{"surrogate_pair_across_blocks_utf16_by_its_mark",
                       {},
                       "\xFF\xFE" + units16(kBlock / 2 - 1, false) +
                           std::string("\x40\xD8\x00\xDC", 4) + units16(1, false),
                       std::string(kBlock / 2 - 1, 'a') + "[U+20000]a",
                       "encoding 3"},
        DecodeToolCase{"surrogate_pair_across_blocks_utf16_big_endian",
                       {"--encoding", "4"},
                       units16(kBlock / 2 - 1, true) + std::string("\xD8\x40\xDC\x00", 4) +
                           units16(1, true),
                       std::string(kBlock / 2 - 1, 'a') + "[U+20000]a",
                       "encoding 4"},
        DecodeToolCase{"base64_run_across_blocks_utf7",
                       {"--encoding", "1"},
                       kA.substr(2) + "+T2A-b",
                       kA.substr(2) + "\xC4\xE3" + "b",
                       "encoding 1"},
        // The '?' of a high surrogate without its partner is written when the reader ends.
        DecodeToolCase{"lone_high_surrogate_at_the_end_utf16",
                       {"--encoding", "3"},
                       units16(kBlock / 2, false) + std::string("\x00\xD8", 2),
                       std::string(kBlock / 2, 'a') + "?",
                       "encoding 3"},
        DecodeToolCase{"lone_high_surrogate_at_the_end_utf8",
                       {"--encoding", "2"},
                       kA + "\xED\xA0\x80",
                       kA + "?",
                       "encoding 2"}),
    [](const auto &info) { return info.param.name; });

// The file was reserved whole before it was decoded: an 8 GB one under `ulimit -v` ended in
// std::bad_alloc. Its text goes out as each block is decoded, in the memory of a block. The
// files are sparse, large to the reader and nothing on the disk.
TEST(DecodeTool, DecodesAFileFarLargerThanItsAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory: under any limit the tool "
                    "cannot start";
#endif
    constexpr rlim_t kTight = 64ULL << 20;
    testsupport::TempDir d;
    // head, a hole up to size, then tail.
    auto sparse = [&](const char *name, const std::string &head, off_t size,
                      const std::string &tail) {
        const std::string path = d.write(name, head);
        EXPECT_EQ(::truncate(path.c_str(), size), 0) << path;
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        EXPECT_EQ(::write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
        ::close(fd);
        return path;
    };
    const std::string jia("\xBC\xD7"), yi("\xD2\xD2"); // 甲 and 乙 in CP936

    // Decoded whole, both ends of it, under a limit a quarter of its size.
    const std::string big = sparse("big.txt", "\x75\x32", 256LL << 20, "\x4E\x59");
    const auto whole = coretool::runWithAddressSpace({"decode", "--encoding", "4", q(big)}, kTight);
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out, jia + yi);
    EXPECT_EQ(lines(whole.err).back(), "encoding 4");

    // 8 GB: the first block's text comes out while the rest is read. The tool is stopped there:
    // reading 8 GB of holes takes seconds and fills the page cache.
    const std::string huge = sparse("huge.txt", "\xFF\xFE\x32\x75", 8LL << 30, "\x59\x4E");
    QProcess p;
    coretool::startWithAddressSpace(p, {"decode", q(huge)}, kTight);
    QByteArray out;
    while (out.size() < 2 && p.waitForReadyRead(60000))
        out += p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError();
    p.kill();
    p.waitForFinished();
    EXPECT_EQ(out.toStdString(), jia) << err.toStdString();
    EXPECT_FALSE(err.contains("bad_alloc")) << err.toStdString();
}

// Standard output that takes nothing more: the text was lost and the status said success.
TEST(DecodeTool, AnOutputThatCannotBeWrittenIsAnError) {
    testsupport::TempDir d;
    const std::string file = d.write("t.txt", kA + kA);
    QProcess p;
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(LUMVEX_BIN_DIR "/lumvex-tool", {"decode", q(file)});
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 1) << err;
    EXPECT_EQ(lines(err), std::vector<std::string>{
                              "lumvex-tool decode: standard output: No space left on device"});
}

TEST(DecodeTool, ErrorsHaveNonZeroStatus) {
    testsupport::TempDir dir;
    const ToolResult missing = runTool({"decode", q(dir.file("none.txt"))});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.txt"), std::string::npos);
    EXPECT_EQ(runTool({"decode"}).status, 2);
    EXPECT_EQ(runTool({"decode", "--encoding", "x", q(dir.file("none.txt"))}).status, 2);
}

TEST(TokensTool, PrintsTokensAsGolden) {
    const ToolResult r = runTool({"tokens", LUMVEX_TEST_DATA "/tools/tokens_markup.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string want =
        testsupport::readFile(LUMVEX_TEST_DATA "/tools/tokens_markup.expected");
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(r.out == want) << difference(r.out, want);
}

TEST(TokensTool, DecodesBeforeScanning) {
    // A UTF-16 file: the tokens are of the decoded text.
    testsupport::TempDir dir;
    const std::string file = dir.write("t.txt", std::string("\xFF\xFE"
                                                            "[\0x\0]\0",
                                                            8));
    EXPECT_EQ(runTool({"tokens", q(file)}).out, "1\t\t78\n0\t\t\n");
}

TEST(TokensTool, EmptyFileGivesOneEndLine) {
    testsupport::TempDir dir;
    EXPECT_EQ(runTool({"tokens", q(dir.write("e.txt", ""))}).out, "0\t\t\n");
    EXPECT_EQ(runTool({"tokens", q(dir.file("none.txt"))}).status, 1);
    EXPECT_EQ(runTool({"tokens"}).status, 2);
}

} // namespace
