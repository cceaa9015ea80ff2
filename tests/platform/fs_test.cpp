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

} // namespace
