// A receiving window's reader of one message, fed the bytes of a connection in the reads they
// may come in.
#include "dictlinktest.h"

#include "dictlink/copydata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dictlink;

namespace {

CopyData message(uint32_t sender, uint32_t dwData, std::string bytes) {
    CopyData m;
    m.sender = sender;
    m.dwData = dwData;
    m.bytes = std::move(bytes);
    return m;
}

// Must stay above kWire, which is built from it: constants in one file are initialized in order of
// definition.
const std::string kWord = testsupport::ansi("词典");
const std::string kWire = encodeCopyData(message(0x01020304, 7, kWord));

// Bytes of a header claiming cbData, without the bytes themselves.
std::string header(uint32_t cbData) {
    // Encoding an empty message fills in the other fields; only the length is then overwritten, so
    // it can claim bytes that never follow.
    std::string h = encodeCopyData(message(1, 0, ""));
    // cbData sits at offsets 8 to 11, low byte first: 251 becomes FB 00 00 00.
    for (int i = 0; i < 4; ++i)
        h[8 + i] = static_cast<char>((cbData >> (8 * i)) & 0xFF);
    return h;
}

struct ReaderRow {
    const char *name;
    // Each element is one feed() call, in order.
    std::vector<std::string> reads;
    // Expected after the last read, not after each one.
    CopyDataReader::State state;
};

void PrintTo(const ReaderRow &r, std::ostream *os) {
    *os << r.name;
}

std::vector<std::string> byteByByte(const std::string &s) {
    std::vector<std::string> out;
    for (const char c : s)
        out.emplace_back(1, c);
    return out;
}

class Reader : public ::testing::TestWithParam<ReaderRow> {};

TEST_P(Reader, DecidesOnTheBytesWhateverTheReads) {
    const ReaderRow &r = GetParam();
    CopyDataReader reader;
    for (const std::string &read : r.reads)
        reader.feed(read.data(), read.size());
    EXPECT_EQ(reader.state(), r.state);
    // The values below are those of kWire, so a Complete row must carry that message.
    if (r.state == CopyDataReader::Complete) {
        EXPECT_EQ(reader.message().sender, 0x01020304u);
        EXPECT_EQ(reader.message().dwData, 7u);
        EXPECT_EQ(reader.message().bytes, kWord);
    }
}

// kWire is 12 header bytes and 4 of word, so a cut at 10 leaves two bytes of cbData on each side.
// The refused headers come without a word: Bad instead of NeedMore shows that the length alone
// decides. 0x80000000 would be negative as a signed int and could pass a check of the upper limit
// only.
INSTANTIATE_TEST_SUITE_P(
    Table, Reader,
    ::testing::Values(
        ReaderRow{"message_in_one_read", {kWire}, CopyDataReader::Complete},
        ReaderRow{"message_byte_by_byte", byteByByte(kWire), CopyDataReader::Complete},
        ReaderRow{"header_split_inside_cbdata",
                  {kWire.substr(0, 10), kWire.substr(10)},
                  CopyDataReader::Complete},
        ReaderRow{
            "header_alone_waits_for_the_word", {kWire.substr(0, 12)}, CopyDataReader::NeedMore},
        ReaderRow{
            "word_cut_short_waits", {kWire.substr(0, kWire.size() - 1)}, CopyDataReader::NeedMore},
        ReaderRow{"cbdata_one_past_the_limit_is_refused_at_the_header",
                  {header(251)},
                  CopyDataReader::Bad},
        ReaderRow{"cbdata_with_the_top_bit_is_refused", {header(0x80000000u)}, CopyDataReader::Bad},
        ReaderRow{"byte_past_the_message_in_the_same_read", {kWire + "x"}, CopyDataReader::Bad},
        ReaderRow{"byte_past_the_message_in_a_later_read", {kWire, "x"}, CopyDataReader::Bad}),
    [](const ::testing::TestParamInfo<ReaderRow> &info) { return std::string(info.param.name); });

TEST(Reader, TakesTheLongestWordAndAnEmptyOne) {
    for (const std::string &bytes : {std::string(kMaxCopyDataBytes, 'a'), std::string()}) {
        const std::string wire = encodeCopyData(message(9, 0, bytes));
        CopyDataReader reader;
        // With an empty word the header alone must complete the message, as no further read would
        // come.
        ASSERT_EQ(reader.feed(wire.data(), wire.size()), CopyDataReader::Complete);
        EXPECT_EQ(reader.message().bytes, bytes);
        EXPECT_EQ(reader.message().sender, 9u);
    }
}

} // namespace
