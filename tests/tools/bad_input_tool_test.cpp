// lumvex-tool fed bad input and bad outputs: FIFOs, unreadable texts, names that differ only in
// case, a full disk, names that are not UTF-8.
#include "coretool.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <string>

namespace {

using coretool::q;
using coretool::runTool;

// Runs the tool with arguments given as raw bytes. A QString cannot hold a name that is not
// UTF-8, so the bytes travel in the environment and a shell puts them in the argument list.
coretool::ToolResult runRaw(const std::vector<std::string> &args) {
    std::string env =
        "exec \"" + testsupport::reachableProgram(LUMVEX_BIN_DIR "/lumvex-tool") + "\"";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string name = "LUMVEX_ARG" + std::to_string(i);
        ::setenv(name.c_str(), args[i].c_str(), 1);
        env += " \"$" + name + "\"";
    }
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("XDG_CACHE_HOME", coretool::toolCacheHome());
    p.setProcessEnvironment(e);
    testsupport::startProgram(p, "/bin/sh", {"-c", q(env)});
    p.waitForFinished(60000);
    for (size_t i = 0; i < args.size(); ++i)
        ::unsetenv(("LUMVEX_ARG" + std::to_string(i)).c_str());
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

// QFile cannot name what is not UTF-8; these can.
void writeRaw(const std::string &path, std::string_view bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string readRaw(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool exists(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isFifo(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04\x01"
                       "\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01"
                       "\x00\x3b",
                       43);

// A FIFO as input would block a reader for ever (the test would time out at 60 s); as an output
// it would be replaced by a regular file.
TEST(BadInputTool, FifosAreRefusedWithoutBlocking) {
    testsupport::TempDir d;
    const std::string fifo = d.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = d.write("t.txt", "text");
    d.write("qz/a.gif", kGif);
    ASSERT_EQ(runTool({"qz", "pack", q(d.file("qz")), q("A=" + d.file("qz/a.gif"))}).status, 0);
    struct Row {
        const char *fault;
        QStringList args;
    };
    const Row rows[] = {
        {"decode of a FIFO", {"decode", q(fifo)}},
        {"tokens of a FIFO", {"tokens", q(fifo)}},
        {"render with a FIFO as background",
         {"render", "--png", q(d.file("o.png")), "--background", q(fifo), q(text)}},
        {"render of a FIFO", {"render", "--png", q(d.file("o.png")), q(fifo)}},
        {"qz pack of a FIFO", {"qz", "pack", q(d.file("out")), q("A=" + fifo)}},
        {"qz get into a FIFO", {"qz", "get", q(d.file("qz")), "A", q(fifo)}},
        {"render into a FIFO", {"render", "--png", q(fifo), q(text)}},
        {"print into a FIFO", {"print", "--pdf", q(fifo), q(text)}},
        {"export into a FIFO", {"export", "--text", q(fifo), q(text)}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fault);
        const auto r = runTool(row.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
        EXPECT_TRUE(isFifo(fifo)) << "the FIFO is still there";
        EXPECT_FALSE(exists(d.file("o.png")));
    }
}

// Texts that exist but cannot be read gave a blank page, empty text or a one-page PDF.
TEST(BadInputTool, AnUnreadableTextIsAnErrorThatSaysWhy) {
    testsupport::TempDir d;
    ASSERT_EQ(::chmod(d.path().c_str(), 0777), 0);
    const std::string secret = d.write("secret.txt", "text");
    ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
    struct Row {
        const char *fault;
        const char *command, *option, *out;
        std::string input, reason;
    };
    const Row rows[] = {
        {"render without read permission", "render", "--png", "o.png", secret, "Permission denied"},
        {"export without read permission", "export", "--text", "o.txt", secret,
         "Permission denied"},
        {"print without read permission", "print", "--pdf", "o.pdf", secret, "Permission denied"},
        {"export of a file whose reads fail", "export", "--text", "o.txt", "/proc/self/mem",
         "Input/output error"},
        {"render of a file gone", "render", "--png", "o.png", d.file("gone.txt"),
         "No such file or directory"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fault);
        coretool::ToolResult r;
        {
            testsupport::UnprivilegedScope as;
            r = runTool({row.command, row.option, q(d.file(row.out)), q(row.input)});
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(row.input + ": " + row.reason), std::string::npos) << r.err;
        EXPECT_FALSE(exists(d.file(row.out))) << "no output for a text not read";
    }
}

// A text is reserved for whole before it is read: one larger than the address space left ended
// in "std::bad_alloc", and one larger than a document can address was taken in, with room to
// spare. Either is refused before any memory is taken, naming the file, its size and why.
TEST(BadInputTool, ATextTooLargeToHoldIsRefusedWithItsSize) {
    testsupport::TempDir d;
    // Sparse: large to the reader, nothing on the disk.
    auto sparse = [&](const char *name, off_t size) {
        const std::string path = d.write(name, "");
        EXPECT_EQ(::truncate(path.c_str(), size), 0) << path;
        return path;
    };
    const std::string huge = sparse("huge.txt", 3LL << 30);
    const std::string large = sparse("large.txt", 400LL << 20);
    const std::string small = d.write("small.txt", "small");
    constexpr rlim_t kTight = 600ULL << 20;
    struct Row {
        const char *fault;
        std::string file;
        rlim_t addressSpace;
        int status;
        std::string says;
    };
    const Row rows[] = {
        {"more than a document can address, with memory to spare", huge, 0, 1,
         huge + ": too large to open: 3.0 GB (3221225472 bytes), more than the 2.0 GB a text "
                "may have"},
        {"more than the address space left", large, kTight, 1,
         large + ": too large to open: 400 MB (419430400 bytes) takes about 2.0 GB of memory "
                 "to show, and "},
        {"a text that fits is read under the same limit", small, kTight, 0, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fault);
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer maps terabytes of shadow memory: under any limit the tool cannot start.
        if (row.addressSpace != 0) continue;
#endif
        const auto r = coretool::runWithAddressSpace({"layout", q(row.file)}, row.addressSpace);
        EXPECT_EQ(r.status, row.status) << r.err;
        EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
        if (row.status == 0) {
            EXPECT_NE(r.out.find("small"), std::string::npos) << r.out;
        } else {
            EXPECT_NE(r.err.find("lumvex-tool layout: " + row.says), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty());
        }
    }
}

// The case-insensitive fallback is for reading what a collection wrote: an output named
// notes.txt must not overwrite Notes.txt.
TEST(BadInputTool, AnOutputIsWrittenUnderExactlyItsName) {
    testsupport::TempDir d;
    const std::string text = d.write("x.txt", "x");
    d.write("qz/a.gif", kGif);
    ASSERT_EQ(runTool({"qz", "pack", q(d.file("qz")), q("A=" + d.file("qz/a.gif"))}).status, 0);
    struct Row {
        const char *fault;
        QStringList args;
        const char *existing, *written;
    };
    const Row rows[] = {
        {"export text",
         {"export", "--text", q(d.file("notes.txt")), q(text)},
         "Notes.txt",
         "notes.txt"},
        {"export html",
         {"export", "--html", q(d.file("page.html")), q(text)},
         "PAGE.html",
         "page.html"},
        {"render", {"render", "--png", q(d.file("shot.png")), q(text)}, "Shot.png", "shot.png"},
        {"print", {"print", "--pdf", q(d.file("book.pdf")), q(text)}, "BOOK.PDF", "book.pdf"},
        {"qz get", {"qz", "get", q(d.file("qz")), "A", q(d.file("a.gif"))}, "A.GIF", "a.gif"},
        {"qz pack",
         {"qz", "pack", q(d.file("store")), q("A=" + d.file("qz/a.gif"))},
         "store/QZ.DAT",
         "store/qz.dat"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fault);
        d.write(row.existing, "keep");
        const auto r = runTool(row.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(testsupport::readFile(d.file(row.existing)), "keep");
        EXPECT_TRUE(exists(d.file(row.written)));
    }
}

// A folder where nothing more can be written: a small tmpfs filled up when this may mount (root
// in most CI containers), else a read-only folder for an unprivileged user.
class FullFolder {
public:
    FullFolder() {
        m_path = m_dir.file("full/");
        ::mkdir(m_path.c_str(), 0777);
        if (::geteuid() == 0 &&
            ::mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=64k,mode=0777") == 0) {
            m_mounted = true;
            m_reason = "No space left on device";
        } else {
            m_reason = "Permission denied";
        }
        ::chmod(m_dir.path().c_str(), 0777);
    }
    ~FullFolder() {
        if (m_mounted) ::umount(m_path.c_str());
    }
    // Puts the old files in, then fills the folder.
    void seal(const std::vector<std::string> &oldFiles) {
        for (const std::string &f : oldFiles)
            testsupport::writeFile(m_path + f, "old");
        if (m_mounted) {
            QFile fill(QString::fromStdString(m_path + "fill"));
            fill.open(QIODevice::WriteOnly);
            const std::string block(4096, 'x');
            while (fill.write(block.data(), 4096) == 4096) {
            }
            // Whatever fits into the last block; nothing at all fits after this.
            while (fill.write("x", 1) == 1 && fill.flush()) {
            }
        } else {
            ::chmod(m_path.c_str(), 0555);
        }
    }
    bool mounted() const { return m_mounted; }
    const std::string &path() const { return m_path; }
    const std::string &reason() const { return m_reason; }

private:
    testsupport::TempDir m_dir;
    std::string m_path, m_reason;
    bool m_mounted = false;
};

TEST(BadInputTool, AFullDiskLeavesTheOldFilesAsTheyWere) {
    testsupport::TempDir d;
    ::chmod(d.path().c_str(), 0777);
    std::string body;
    for (int i = 0; i < 2000; ++i)
        body += "菩萨以大悲心观察众生，为说诸法实相。\r\n";
    const std::string text = d.write("long.txt", testsupport::ansi(body));
    d.write("qz/a.gif", kGif);
    ASSERT_EQ(runTool({"qz", "pack", q(d.file("qz")), q("A=" + d.file("qz/a.gif"))}).status, 0);
    for (const std::string &f : {text, d.file("qz/qz.dat"), d.file("qz/a.gif")})
        ::chmod(f.c_str(), 0644);
    ::chmod(d.file("qz").c_str(), 0755);

    FullFolder full;
    const std::string f = full.path();
    full.seal({"o.png", "o.pdf", "o.gif", "o.txt", "qz.dat"});
    struct Row {
        const char *fault;
        QStringList args;
        const char *old;
        bool reasonNamed; // the export's own writer does not tell why yet
    };
    const Row rows[] = {
        {"render",
         {"render", "--png", q(f + "o.png"), "--size", "2000x2000", q(text)},
         "o.png",
         true},
        {"print", {"print", "--pdf", q(f + "o.pdf"), q(text)}, "o.pdf", false},
        {"qz get", {"qz", "get", q(d.file("qz")), "A", q(f + "o.gif")}, "o.gif", true},
        {"qz pack", {"qz", "pack", q(f), q("A=" + d.file("qz/a.gif"))}, "qz.dat", true},
        {"export", {"export", "--text", q(f + "o.txt"), q(text)}, "o.txt", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fault);
        coretool::ToolResult r;
        if (full.mounted()) {
            r = runTool(row.args);
        } else {
            testsupport::UnprivilegedScope as;
            r = runTool(row.args);
        }
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(testsupport::readFile(f + row.old), "old");
        if (row.reasonNamed) {
            EXPECT_NE(r.err.find(full.reason()), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.err.find("Unknown error"), std::string::npos) << r.err;
    }
}

// Names that are not UTF-8 (a stray 0xFF, a GBK name) reach the file system byte for byte.
TEST(BadInputTool, NamesThatAreNotUtf8AreUsedByteForByte) {
    testsupport::TempDir d;
    const std::string gbk = d.path() + "\xC4\xE3\xBA\xC3/"; // 你好 in GBK, a folder
    ASSERT_EQ(::mkdir(gbk.c_str(), 0755), 0);
    // The temporary folder's own clean-up cannot name these either.
    struct RemoveAll {
        std::string path;
        ~RemoveAll() { std::filesystem::remove_all(path); }
    } cleanUp{gbk};
    const std::string input = gbk + "bad\xFF.txt";
    writeRaw(input, "hello");
    d.write("qz/a.gif", kGif);
    ASSERT_EQ(runTool({"qz", "pack", q(d.file("qz")), q("A=" + d.file("qz/a.gif"))}).status, 0);

    const auto decoded = runRaw({"decode", input});
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decoded.out, "hello");
    struct Row {
        const char *fault;
        std::vector<std::string> args;
        std::string written;
    };
    const Row rows[] = {
        {"export text", {"export", "--text", gbk + "out\xFE.txt", input}, gbk + "out\xFE.txt"},
        {"export html", {"export", "--html", gbk + "out\xFE.html", input}, gbk + "out\xFE.html"},
        {"render", {"render", "--png", gbk + "o\xFE.png", input}, gbk + "o\xFE.png"},
        {"print", {"print", "--pdf", gbk + "o\xFE.pdf", input}, gbk + "o\xFE.pdf"},
        {"qz get", {"qz", "get", d.file("qz"), "A", gbk + "a\xFE.gif"}, gbk + "a\xFE.gif"},
        {"qz pack",
         {"qz", "pack", gbk + "st\xFE", "A=" + d.file("qz/a.gif")},
         gbk + "st\xFE/qz.dat"},
        {"catalog of the folder", {"catalog", gbk}, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fault);
        const auto r = runRaw(row.args);
        EXPECT_EQ(r.status, 0) << r.err;
        if (!row.written.empty()) {
            EXPECT_TRUE(exists(row.written));
        }
    }
    EXPECT_NE(readRaw(gbk + "out\xFE.txt").find("hello"), std::string::npos);
    for (const auto &e : std::filesystem::directory_iterator(gbk))
        EXPECT_NE(e.path().filename().native()[0], '.') << "a scratch file left behind";
}

TEST(BadInputTool, AStoreWhoseIndexCannotBeReadIsAnError) {
    testsupport::TempDir d;
    struct Row {
        const char *fault;
        std::string bytes;
        const char *says;
    };
    const Row rows[] = {
        {"empty qz.dat", "", "empty"},
        {"no entry fits", "garbage", "cannot be read"},
        // One whole entry (A, its data at 14); the second runs past that end of the index.
        {"damaged after one entry", std::string("A\0\0\x0e\0\0\0\x01\0\0\0B\0\0x", 15),
         "damaged after 1 entry"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fault);
        d.write("qz.dat", row.bytes);
        const auto r = runTool({"qz", "list", q(d.path())});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
    }
}

} // namespace
