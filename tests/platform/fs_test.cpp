#include "platform/fs.h"
#include "platform/registry.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

TEST(Fs, CaseInsensitiveFallbackPerComponent) {
    testsupport::TempDir dir;
    dir.write("Texts/Sub/File.TXT", "hello");
    EXPECT_TRUE(fileExists(dir.file("texts/sub/file.txt")));
    EXPECT_TRUE(folderExists(dir.file("TEXTS/SUB")));
    EXPECT_EQ(readWholeFile(dir.file("TEXTS/sub/FILE.txt")).value, "hello");
    EXPECT_FALSE(fileExists(dir.file("texts/sub/other.txt")));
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

TEST(Fs, ReferencesToAsciiStayAsWritten) {
    // No reference the system writes stands for ASCII; turned back, these would change the path.
    struct Row {
        const char *fault;
        const char *path;
    };
    const Row rows[] = {
        {"slash reference adds a folder level", "a[U+002F]b.txt"},
        {"NUL reference cuts the OS name short", "a[U+0000]b.txt"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(nativeName(r.path), r.path) << r.fault;
}

TEST(Fs, PathHelpers) {
    EXPECT_EQ(folderOf("a/b/c.txt"), "a/b/");
    EXPECT_EQ(folderOf("c.txt"), "");
    EXPECT_EQ(fileNameOf("a/b/c.txt"), "c.txt");
    EXPECT_EQ(withTrailingSlash("a"), "a/");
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
    EXPECT_FALSE(m.copyOut(3 * 4096 - 8, 16, buf));
    EXPECT_FALSE(m.copyOut(SIZE_MAX, 2, buf));
    // The file shrinks underneath the mapping: reading the lost pages fails instead of crashing.
    ASSERT_EQ(::truncate(path.c_str(), 10), 0);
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
        ASSERT_FALSE(k.open("Software\\tesk\\Parvon", false));
        ASSERT_TRUE(k.open("\\Software\\tesk\\Parvon", true));
        k.writeString("ExeFile", "/opt/parvon");
        k.writeInteger("Version", 320);
        ASSERT_TRUE(k.close());
    }
    EXPECT_EQ(RegistryKey::hiveFile(), home.configHome() + "registry/HKEY_CURRENT_USER.ini");
    RegistryKey k;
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
    ASSERT_EQ(::chmod(hive.c_str(), 0200), 0);
    {
        testsupport::UnprivilegedScope as;
        RegistryKey k;
        ASSERT_TRUE(k.open("Software\\Lumvex", true));
        k.writeInteger("X", 1);
        EXPECT_FALSE(k.close());
    }
    ::chmod(hive.c_str(), 0600);
    EXPECT_EQ(testsupport::readFile(hive), "[Software\\Other]\nKeep=1\n");
}

} // namespace
