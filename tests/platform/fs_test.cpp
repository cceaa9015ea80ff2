/*
 * Exercises path lookup, name conversion, file reading, mapping and replacing writes, plus the
 * registry store, mostly against real files in temporary folders. Names pass between the bytes the
 * system holds and code page text, where a character the code page lacks travels as a bracketed
 * reference. Permission tests keep one order: set the modes, make the call inside an
 * UnprivilegedScope, restore the modes, then look at the results. Registry tests write through one
 * key object and judge the outcome by reading the hive back.
 */
#include "platform/fs.h"
#include "platform/registry.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace platform;

namespace {

TEST(Fs, CaseInsensitiveFallbackPerComponent) {
    testsupport::TempDir dir;
    dir.write("Texts/Sub/File.TXT", "hello");
    EXPECT_TRUE(fileExists(dir.file("texts/sub/file.txt")));
    EXPECT_TRUE(folderExists(dir.file("TEXTS/SUB")));
    EXPECT_EQ(readWholeFile(dir.file("TEXTS/sub/FILE.txt")).value, "hello");
    EXPECT_FALSE(fileExists(dir.file("texts/sub/other.txt")));
    // The folder is there, but a folder does not count as a file.
    EXPECT_FALSE(fileExists(dir.file("texts/sub")));
}

TEST(Fs, ReferencesInPathsMapBackToTheirCharacter) {
    testsupport::TempDir dir;
    // A file whose UTF-8 name holds U+4DB6, which CP936 lacks.
    dir.write("a\xE4\xB6\xB6.txt", "x");
    EXPECT_TRUE(fileExists(dir.file("a[U+4DB6].txt")));
    EXPECT_EQ(ansiFromNative("a\xE4\xB6\xB6"), "a[U+4DB6]");
    // A bracket that is no reference stays as written.
    EXPECT_EQ(nativeName("[U+12]x[ab"), "[U+12]x[ab");
}

TEST(Fs, TextThatIsNoReferenceStaysAsWritten) {
    // No reference the system writes stands for ASCII or is in lower case; turned back, these
    // would change the path.
    struct Row {
        const char *fault;
        const char *path;
    };
    // Turned back, the first row would become "a/b.txt", a file b.txt in folder a, and the second
    // would end at "a" for any call that takes a C string.
    const Row rows[] = {
        {"slash reference adds a folder level", "a[U+002F]b.txt"},
        {"NUL reference cuts the OS name short", "a[U+0000]b.txt"},
        {"lower-case hex names another file than the one written", "a[U+4db6]b.txt"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(nativeName(r.path), r.path) << r.fault;
}

TEST(Fs, PathHelpers) {
    // The folder part keeps its slash, so folder plus file name gives the path again: "a/b/" +
    // "c.txt".
    EXPECT_EQ(folderOf("a/b/c.txt"), "a/b/");
    EXPECT_EQ(folderOf("c.txt"), "");
    EXPECT_EQ(fileNameOf("a/b/c.txt"), "c.txt");
    EXPECT_EQ(withTrailingSlash("a"), "a/");
    // An empty folder stays empty, since adding a slash would turn a relative path into one from
    // the root.
    EXPECT_EQ(withTrailingSlash(""), "");
    EXPECT_EQ(toSlashes("a\\b\\c"), "a/b/c");
    // 0x5C is also a trail byte: the character 0x95 0x5C stays whole.
    EXPECT_EQ(toSlashes("\x95\x5C\\x"), "\x95\x5C/x");
}

TEST(Fs, ReadErrorsSayWhy) {
    testsupport::TempDir dir;
    const auto r = readWholeFile(dir.file("none"));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("none"), std::string::npos);
    // Opening a folder for reading can succeed on POSIX systems, so this case needs its own
    // failure.
    EXPECT_FALSE(readWholeFile(dir.path()).ok);
}

TEST(Fs, MappedFileNeverReadsOutsideAndSurvivesShrinking) {
    testsupport::TempDir dir;
    const std::string path = dir.write("m.bin", std::string(3 * 4096, 'a'));
    MappedFile m;
    ASSERT_TRUE(m.open(path).ok);
    ASSERT_EQ(m.size(), 3u * 4096);
    char buf[16];
    EXPECT_TRUE(m.copyOut(0, 16, buf));
    // The range starts inside the file but ends past it: 12280 + 16 = 12296, while the size is
    // 12288.
    EXPECT_FALSE(m.copyOut(3 * 4096 - 8, 16, buf));
    // SIZE_MAX + 2 wraps round to 1, so a bounds check that simply adds offset and length would
    // let this through.
    EXPECT_FALSE(m.copyOut(SIZE_MAX, 2, buf));
    // The file shrinks underneath the mapping: reading the lost pages fails instead of crashing.
    ASSERT_EQ(::truncate(path.c_str(), 10), 0);
    // With 4096-byte pages, a 10-byte file backs only the first page. Offset 8192 lies in a lost
    // one, where a plain read would raise SIGBUS.
    EXPECT_FALSE(m.copyOut(2 * 4096, 16, buf));
    EXPECT_TRUE(m.copyOut(0, 8, buf));

    MappedFile empty;
    EXPECT_TRUE(empty.open(dir.write("e.bin", "")).ok);
    EXPECT_EQ(empty.size(), 0u);
}

TEST(Registry, ValuesPersistInTheHiveFile) {
    testsupport::TempHome home;
    {
        RegistryKey k;
        // Without the create flag a key that does not exist yet fails to open. The next call
        // creates it, and its leading backslash makes no difference to the path.
        ASSERT_FALSE(k.open("Software\\tesk\\Parvon", false));
        ASSERT_TRUE(k.open("\\Software\\tesk\\Parvon", true));
        k.writeString("ExeFile", "/opt/parvon");
        k.writeInteger("Version", 320);
        ASSERT_TRUE(k.close());
    }
    EXPECT_EQ(RegistryKey::hiveFile(), home.configHome() + "registry/HKEY_CURRENT_USER.ini");
    RegistryKey k;
    // A second key object finds the values after the first was closed, with key and value names
    // matched whatever their case.
    ASSERT_TRUE(k.open("software\\TESK\\parvon", false));
    EXPECT_EQ(k.readString("exefile").value_or(""), "/opt/parvon");
    EXPECT_EQ(k.readInteger("Version").value_or(0), 320);
    EXPECT_FALSE(k.readString("Missing").has_value());
}

TEST(Registry, HiveThatCannotBeReadIsNotReplaced) {
    testsupport::TempHome home;
    const std::string hive = RegistryKey::hiveFile();
    ASSERT_TRUE(makeFolder(home.configHome()) && makeFolder(home.configHome() + "registry/"));
    testsupport::writeFile(hive, "[Software\\Other]\nKeep=1\n");
    // The folders stay writable, so a replacing write would succeed and lose the other keys.
    for (const std::string &folder :
         {home.home(), home.configHome(), home.configHome() + "registry/"})
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0) << folder;
    // Mode 0200 allows writing but not reading, so only the read of the old content fails.
    ASSERT_EQ(::chmod(hive.c_str(), 0200), 0);
    {
        testsupport::UnprivilegedScope as;
        RegistryKey k;
        ASSERT_TRUE(k.open("Software\\Lumvex", true));
        k.writeInteger("X", 1);
        // Opening and writing raise no error here; the failure shows at close, so callers must
        // check its result.
        EXPECT_FALSE(k.close());
    }
    ::chmod(hive.c_str(), 0600);
    EXPECT_EQ(testsupport::readFile(hive), "[Software\\Other]\nKeep=1\n");
}

TEST(Fs, NamesThatAreNotUtf8RoundTripByteForByte) {
    struct Row {
        const char *fault;
        std::string native, ansi;
    };
    // A byte that is not part of valid UTF-8 is written as 0xDC00 plus its value: 0xFF gives
    // U+DCFF. Encoded surrogates and overlong forms count as invalid, so they are escaped byte by
    // byte.
    const Row rows[] = {
        {"a stray 0xFF", "bad\xFF.txt", "bad[U+DCFF].txt"},
        {"a GBK name", "\xC4\xE3\xBA\xC3", "[U+DCC4][U+DCE3][U+DCBA][U+DCC3]"},
        {"an encoded surrogate", "\xED\xA0\x80", "[U+DCED][U+DCA0][U+DC80]"},
        {"an overlong slash",
         "a\xC0\xAF"
         "b",
         "a[U+DCC0][U+DCAF]b"},
        {"UTF-8 beside raw bytes", "\xE4\xBD\xA0\xFF", "\xC4\xE3[U+DCFF]"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(ansiFromNative(row.native), row.ansi) << row.fault;
        EXPECT_EQ(nativeName(row.ansi), row.native) << row.fault;
    }
}

TEST(Fs, MissingAndUnreadableAreDifferentAnswers) {
    testsupport::TempDir dir;
    dir.write("closed/toc.xml", "x");
    // The unprivileged user must be able to pass through the outer folder, so that only "closed"
    // can refuse the lookup.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.file("closed").c_str(), 0), 0);
    Result<EntryType> missing, closed;
    {
        testsupport::UnprivilegedScope as;
        missing = entryType(dir.file("none/toc.xml"));
        closed = entryType(dir.file("closed/toc.xml"));
    }
    ::chmod(dir.file("closed").c_str(), 0755);
    EXPECT_TRUE(missing.ok);
    // A missing entry is a successful answer with its own flag; ok turns false only when the
    // question could not be answered.
    EXPECT_TRUE(missing.missing);
    EXPECT_EQ(missing.value, EntryType::Missing);
    EXPECT_FALSE(closed.ok);
    EXPECT_EQ(closed.reason, "Permission denied");
}

TEST(Fs, OutputsReplaceOnlyRegularFilesAndKeepTheOldOneOnFailure) {
    testsupport::TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Status toFifo = writeNativeFileAtomic(fifo, "x");
    EXPECT_FALSE(toFifo.ok);
    EXPECT_EQ(toFifo.reason, "not a regular file");
    // lstat looks at the name itself, so a link or regular file put in place of the FIFO would
    // show.
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO stays";

    // Only the exact name is written: the fallback would pick Notes.txt.
    const std::string notes = dir.write("Notes.txt", "keep");
    ASSERT_TRUE(writeWholeFileAtomic(dir.file("notes.txt"), "new").ok);
    EXPECT_EQ(testsupport::readFile(notes), "keep");
    EXPECT_EQ(testsupport::readFile(dir.file("notes.txt")), "new");

    // A folder that cannot take the new file leaves the old one whole and says why.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    Status denied;
    {
        testsupport::UnprivilegedScope as;
        denied = writeNativeFileAtomic(notes, "lost");
    }
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_FALSE(denied.ok);
    EXPECT_EQ(denied.reason, "Permission denied");
    EXPECT_EQ(testsupport::readFile(notes), "keep");
}

TEST(Fs, ANewFileIsCreatedWholeAndNeverReplacesOne) {
    struct Row {
        const char *name;
        const char *existing; // null: the name is free
        const char *expected;
        bool ok;
    };
    // The empty existing file shows that the name being taken decides, not whether the file has
    // content.
    const Row rows[] = {
        {"a free name gets the bytes", nullptr, "new", true},
        {"an existing file is left as it was", "old", "old", false},
        {"an existing empty file is not filled", "", "", false},
    };
    for (const Row &r : rows) {
        testsupport::TempDir dir;
        const std::string target = dir.file("a.ini");
        if (r.existing) dir.write("a.ini", r.existing);
        const Status s = createWholeFileAtomic(target, "new", 0600);
        EXPECT_EQ(s.ok, r.ok) << r.name;
        EXPECT_EQ(testsupport::readFile(target), r.expected) << r.name;
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0) << r.name;
        if (!r.existing) {
            EXPECT_EQ(st.st_mode & 0777, 0600u) << r.name;
        }
        int entries = 0;
        for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir.path()))
            ++entries;
        // The target is the one entry in every row, whether just created or there before; a
        // leftover temporary would make it two.
        EXPECT_EQ(entries, 1) << r.name << ": no temporary left behind";
    }
}

} // namespace
