// The shared-memory component: result codes, access checks and ranges of its copies.
#include "dictlinktest.h"

#include "dictlink/sharemem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

using dictlink::AM_RDWR;
using dictlink::AM_READ;
using dictlink::TShareMem;

namespace {

// The cases can share one name because posixName gives a different object name in another
// TempRuntime, so a block made in one session is not found under this name in another.
constexpr const char *kName = "test block";

// A block of four known bytes, created in the test's runtime session and removed after it.
struct Block {
    // A constructor cannot use ASSERT, so the outcome goes into created, which a test must check
    // before it relies on the block. A size below 4 also leaves created false, because the
    // four-byte write no longer fits.
    explicit Block(int32_t size = 4) {
        owner.ShareMemName = kName;
        owner.ShareMemSize = size;
        owner.AccessMode = AM_RDWR;
        // Mode 1 refuses a block that already exists, so a leftover under this name makes created
        // false instead of passing for a fresh one. The order matters too: Write needs the view
        // that OpenShareMem maps.
        created = owner.CreateShareMem(1) == 0 && owner.OpenShareMem() == 0 &&
                  owner.Write("\x01\x02\x03\x04", 0, 4);
    }
    // This body runs before owner is destroyed, so the name is removed while owner may still be
    // mapped. It deletes by name in the current session, even when created is false, so a Block
    // must be declared after its TempRuntime.
    ~Block() { TShareMem::DeleteShareMem(kName); }
    TShareMem owner;
    bool created = false;
};

// The name becomes the end of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct EdgeCase {
    const char *name;
    std::function<void()> check;
};

// GoogleTest finds this overload by argument lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const EdgeCase &c, std::ostream *os) {
    *os << c.name;
}

class ShareMemEdges : public ::testing::TestWithParam<EdgeCase> {
protected:
    // A new fixture is built for each case, and this member outlives the test body, so blocks that
    // a check holds are destroyed while their session still exists.
    dictlinktest::TempRuntime runtime;
};

// A failed ASSERT inside a check returns from that lambda only, so nothing that depends on the
// check may follow the call here.
TEST_P(ShareMemEdges, Holds) {
    GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShareMemEdges,
    ::testing::Values(
        EdgeCase{"open_with_empty_name_finds_no_block",
                 [] {
                     TShareMem m;
                     EXPECT_EQ(m.OpenShareMem(), 6);
                     EXPECT_EQ(m.FErrorCode, 6);
                     EXPECT_FALSE(m.isMapped());
                 }},
        EdgeCase{"create_with_empty_name_is_code_3_before_size_is_looked_at",
                 [] {
                     TShareMem m;
                     EXPECT_FALSE(m.ValidPara());
                     // The size is unset as well, which alone would give 4 as in the next case.
                     // Getting 3 shows that the name is checked first.
                     EXPECT_EQ(m.CreateShareMem(1), 3);
                     EXPECT_EQ(m.FErrorCode, 3);
                 }},
        EdgeCase{"create_with_size_0_or_less_is_code_4",
                 [] {
                     TShareMem m;
                     m.ShareMemName = kName;
                     EXPECT_EQ(m.CreateShareMem(1), 4);
                     m.ShareMemSize = -1;
                     EXPECT_EQ(m.CreateShareMem(0), 4);
                     EXPECT_EQ(m.OpenShareMem(), 6) << "nothing was created";
                 }},
        EdgeCase{"exclusive_create_of_an_existing_block_is_code_1_and_holds_nothing",
                 [] {
                     Block b;
                     ASSERT_TRUE(b.created);
                     TShareMem m;
                     m.ShareMemName = kName;
                     m.ShareMemSize = 4;
                     EXPECT_EQ(m.CreateShareMem(1), 1);
                     EXPECT_EQ(m.FErrorCode, 1);
                     char buf[4];
                     // The block exists and b has it mapped, but the failed create must not leave
                     // m with a view of it.
                     EXPECT_FALSE(m.Read(buf, 0, 4));
                 }},
        EdgeCase{"create_in_mode_0_accepts_an_existing_block_and_open_maps_it",
                 [] {
                     Block b;
                     ASSERT_TRUE(b.created);
                     TShareMem m;
                     m.ShareMemName = kName;
                     m.ShareMemSize = 4;
                     ASSERT_EQ(m.CreateShareMem(0), 0);
                     ASSERT_EQ(m.OpenShareMem(), 0);
                     char buf[4] = {};
                     ASSERT_TRUE(m.Read(buf, 0, 4));
                     EXPECT_EQ(std::string(buf, 4), "\x01\x02\x03\x04")
                         << "the existing block, not a new empty one";
                 }},
        EdgeCase{"read_only_view_reads_the_block_and_refuses_a_write",
                 [] {
                     Block b;
                     ASSERT_TRUE(b.created);
                     TShareMem m;
                     m.ShareMemName = kName;
                     m.AccessMode = AM_READ;
                     ASSERT_EQ(m.OpenShareMem(), 0);
                     char buf[4] = {};
                     ASSERT_TRUE(m.Read(buf, 0, 4));
                     EXPECT_EQ(std::string(buf, 4), "\x01\x02\x03\x04");
                     // The refusal has to come from a check of the access mode, since storing into
                     // a read-only mapping would kill the process instead of returning false.
                     EXPECT_FALSE(m.Write("\xff", 0, 1));
                     // Reads through the owner's own view, so a change to the shared bytes would
                     // show whichever object made it.
                     ASSERT_TRUE(b.owner.Read(buf, 0, 4));
                     EXPECT_EQ(buf[0], '\x01') << "the refused write changed the block";
                 }},
        EdgeCase{"read_before_open_and_after_close_fails",
                 [] {
                     Block b;
                     ASSERT_TRUE(b.created);
                     TShareMem m;
                     m.ShareMemName = kName;
                     char buf[4];
                     EXPECT_FALSE(m.Read(buf, 0, 4));
                     ASSERT_EQ(m.OpenShareMem(), 0);
                     EXPECT_TRUE(m.Read(buf, 0, 4));
                     EXPECT_EQ(m.CloseShareMem(), 0);
                     EXPECT_FALSE(m.Read(buf, 0, 4));
                     EXPECT_FALSE(m.Write(buf, 0, 1));
                 }},
        EdgeCase{"copies_outside_the_view_fail",
                 [] {
                     Block b;
                     ASSERT_TRUE(b.created);
                     // Larger than any length asked for below, so a range check that wrongly let a
                     // read through would not also overrun this buffer.
                     char buf[8];
                     EXPECT_FALSE(b.owner.Read(buf, 1, 4)) << "runs past the end";
                     EXPECT_FALSE(b.owner.Read(buf, -1, 2)) << "negative offset";
                     EXPECT_FALSE(b.owner.Read(buf, 0, -1)) << "negative length";
                     EXPECT_FALSE(b.owner.Write(buf, 4, 1)) << "starts at the end";
                     // Adding 2 to the largest 64-bit offset overflows, and a wrapped negative sum
                     // would look smaller than the size 4. The check therefore has to hold without
                     // trusting offset plus length.
                     EXPECT_FALSE(b.owner.Read(buf, 0x7fffffffffffffffLL, 2)) << "overflow";
                     // An offset equal to the size is valid only for length 0: 4 + 0 stays within
                     // 4, while the write above needs 4 + 1 = 5.
                     EXPECT_TRUE(b.owner.Read(buf, 4, 0)) << "empty copy at the end";
                     EXPECT_TRUE(b.owner.Read(buf, 3, 1));
                 }},
        EdgeCase{"a_success_keeps_the_code_of_the_last_failure",
                 [] {
                     Block b;
                     ASSERT_TRUE(b.created);
                     TShareMem m;
                     EXPECT_EQ(m.OpenShareMem(), 6);
                     m.ShareMemName = kName;
                     EXPECT_EQ(m.OpenShareMem(), 0);
                     // FErrorCode is not reset by a success, so callers must judge a call by its
                     // return value and read this field only after a failure.
                     EXPECT_EQ(m.FErrorCode, 6);
                 }},
        EdgeCase{"a_name_with_slashes_and_chinese_bytes_is_one_object",
                 [] {
                     const std::string name = "a/../b\\" + testsupport::ansi("词典");
                     const std::string posix = TShareMem::posixName(name);
                     ASSERT_FALSE(posix.empty());
                     // The search starts at 1 to skip the leading slash. Any later one would make
                     // the name a path, which shared-memory objects on Linux do not allow.
                     EXPECT_EQ(posix.find('/', 1), std::string::npos) << posix;
                     TShareMem w;
                     w.ShareMemName = name;
                     w.ShareMemSize = 2;
                     w.AccessMode = AM_RDWR;
                     ASSERT_EQ(w.CreateShareMem(1), 0);
                     ASSERT_EQ(w.OpenShareMem(), 0);
                     ASSERT_TRUE(w.Write("ok", 0, 2));
                     TShareMem r;
                     r.ShareMemName = name;
                     ASSERT_EQ(r.OpenShareMem(), 0);
                     char buf[2];
                     ASSERT_TRUE(r.Read(buf, 0, 2));
                     EXPECT_EQ(std::string(buf, 2), "ok");
                     TShareMem other;
                     // This is the name without its Chinese bytes. If posixName dropped or cut at
                     // bytes outside ASCII, both names would lead to the same object and this open
                     // would succeed.
                     other.ShareMemName = "a/../b\\";
                     EXPECT_EQ(other.OpenShareMem(), 6) << "a prefix of the name is another block";
                     TShareMem::DeleteShareMem(name);
                 }},
        EdgeCase{"a_name_too_long_for_the_system_fails_cleanly",
                 [] {
                     TShareMem m;
                     // Linux limits a file name to 255 bytes, so 300 characters cannot name an
                     // object. The name and size pass the checks for codes 3 and 4, and the
                     // failure shows up as 2.
                     m.ShareMemName = std::string(300, 'x');
                     m.ShareMemSize = 4;
                     EXPECT_EQ(m.CreateShareMem(1), 2);
                     EXPECT_EQ(m.OpenShareMem(), 6);
                 }},
        EdgeCase{"an_empty_block_left_by_a_crashed_creator_cannot_be_mapped",
                 [] {
                     // What a creator leaves when it dies between creating and sizing.
                     const std::string posix = TShareMem::posixName(kName);
                     const int fd = ::shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
                     ASSERT_GE(fd, 0);
                     ::close(fd);
                     TShareMem m;
                     m.ShareMemName = kName;
                     // Code 5 tells a block that exists but cannot be mapped from one that is not
                     // found, which gives 6. A new object has length 0, and mmap rejects an empty
                     // mapping.
                     EXPECT_EQ(m.OpenShareMem(), 5);
                     TShareMem c;
                     c.ShareMemName = kName;
                     c.ShareMemSize = 4;
                     c.AccessMode = AM_RDWR;
                     // Mode 0 takes over the empty object and grows it from 0 to 4 bytes, so a
                     // crashed creator does not block the name for good.
                     ASSERT_EQ(c.CreateShareMem(0), 0);
                     ASSERT_EQ(c.OpenShareMem(), 0) << "an accepted block grows to the size asked";
                     // The view size is the exact size asked for, not rounded up to a page, so
                     // range checks stop at the fourth byte.
                     EXPECT_EQ(c.viewSize(), 4u);
                     TShareMem::DeleteShareMem(kName);
                 }}),
    [](const ::testing::TestParamInfo<EdgeCase> &info) { return std::string(info.param.name); });

// A block is created for its user only.
TEST(ShareMemAccess, CreatedBlockIsPrivateToItsUser) {
    dictlinktest::TempRuntime runtime;
    Block b;
    ASSERT_TRUE(b.created);
    struct stat st {};
    // Linux shows shared-memory objects as files in /dev/shm, and posixName already begins with
    // the slash that joins the two parts.
    const std::string file = "/dev/shm" + TShareMem::posixName(kName);
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

// A block another user put under our name would hand us their handle: it is never opened,
// although root's permissions would allow it.
TEST(ShareMemAccess, BlockOfAnotherUserIsNotOpened) {
    // Only root can make a block owned by another user; the tests run as root (CI, scripts/test).
    ASSERT_EQ(::geteuid(), 0u) << "run the tests as root, as CI does: this case acts as two users";
    dictlinktest::TempRuntime runtime;
    // Worked out before the switch of user, so the other user's block gets exactly the name that m
    // will look up.
    const std::string posix = TShareMem::posixName(kName);
    {
        // The inner scope ends before m is used, so the opens below run as root again and only the
        // block's owner can be the reason for a refusal.
        testsupport::UnprivilegedScope nobody;
        const int fd = ::shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        // Sized like a proper block, because an empty one would fail with 5 and hide whether the
        // owner was checked.
        ASSERT_EQ(::ftruncate(fd, 4), 0);
        ::close(fd);
    }
    TShareMem m;
    m.ShareMemName = kName;
    EXPECT_EQ(m.OpenShareMem(), 6);
    m.ShareMemSize = 4;
    // Mode 0 accepts an existing block of our own, as an earlier case shows, so code 2 here comes
    // from its owner.
    EXPECT_EQ(m.CreateShareMem(0), 2) << "nor accepted as ours when creating";
    ::shm_unlink(posix.c_str());
}

// Two sessions (runtime folders) never share a block of one name.
TEST(ShareMemAccess, SessionsKeepApart) {
    std::string first, second;
    {
        dictlinktest::TempRuntime a;
        first = TShareMem::posixName(kName);
        Block b;
        ASSERT_TRUE(b.created);
        // From here on this is the current session, so the same kName gives another object name
        // although b is still alive in the first one.
        dictlinktest::TempRuntime other;
        second = TShareMem::posixName(kName);
        TShareMem m;
        m.ShareMemName = kName;
        EXPECT_EQ(m.OpenShareMem(), 6);
        // `other` goes first, so the block is removed in the session that made it.
    }
    EXPECT_NE(first, second);
}

} // namespace
