// lumvex-tool build SRC DEST: a folder tree of UTF-8 texts becomes a collection.
//
// The source tree:
//   - every *.txt file is a text; its first line is its title (the file's name when empty);
//   - every other folder is a DIR of the catalog, titled by the first line of a file named
//     "title" in it, else by its name;
//   - in the top folder, "title" gives the collection's title (else the folder's name) and
//     index.txt, when present, is the home page, listed first;
//   - folders named images, and every other file, are copied as they are; names starting with
//     '.' are left out.
// Entries appear in the catalog in byte-wise order of their names, so that the output is the same
// on every run; authors order them by name prefixes ("01 ...", "02 ...").
#include "commands.h"

#include "build_files.h"
#include "build_glyphs.h"
#include "build_qzfile.h"
#include "build_text.h"

#include "platform/codepage.h"
#include "text/textescape.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A catalog entry; the order of children is the order in toc.xml. For an item, title stays empty:
// its title is known only after conversion and is read from the text job that the index names.
struct Node {
    bool folder = false;
    std::string name;  // the file or folder name, UTF-8
    std::string title; // UTF-8
    size_t text = 0;   // index into the texts, for items
    std::vector<Node> children;
};

// While the workers run, a job belongs to the one worker that drew its index, so its fields need
// no lock. The main thread reads the results after joining the workers.
struct TextJob {
    fs::path source, target;
    uintmax_t size = 0;
    // Filled by the workers:
    std::string title;
    std::string error;
    std::vector<char32_t> missing;
};

std::string utf8Name(const fs::path &p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Decoding replaces malformed bytes with U+FFFD, so such a string does not come back equal from
// the round trip.
bool isValidUtf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toStdString() == s;
}

// The casts matter: tolower is undefined for negative values, which the bytes of a UTF-8 name are
// where char is signed.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool isText(const std::string &name) {
    return name.size() > 4 && iequals(std::string_view(name).substr(name.size() - 4), ".txt");
}

void warn(const std::string &message) {
    std::fprintf(stderr, "lumvex-tool build: %s\n", message.c_str());
}

// One build, run as a chain in which each step needs the one before: scan makes the folders and
// lists the texts, convertAll fills in their titles and missing characters, writeXml uses the
// titles, and drawStore uses the characters. A problem with a single file sets m_failed and the
// build goes on; a false from scan or drawStore ends it.
class Builder {
public:
    Builder(fs::path src, fs::path dest) : m_src(std::move(src)), m_dest(std::move(dest)) {}
    int run();

private:
    std::string folderTitle(const fs::path &dir, const std::string &fallback);
    bool scan(const fs::path &srcDir, const fs::path &destDir, Node &folder, bool top);
    bool copyTree(const fs::path &from, const fs::path &to);
    bool copyOne(const fs::path &from, const fs::path &to);
    void convertAll();
    void writeXml(const Node &node, int depth, std::string &xml) const;
    bool drawStore();

    fs::path m_src, m_dest;
    std::vector<TextJob> m_texts;
    uintmax_t m_bytes = 0;
    size_t m_folders = 0;
    bool m_failed = false;
    bool m_verbose = false;
};

// The file goes through convertText like any text, so a byte-order mark and control characters
// drop out of the title. A blank first line gives the fallback, and so does an unreadable file,
// which is warned about without setting m_failed.
std::string Builder::folderTitle(const fs::path &dir, const std::string &fallback) {
    const fs::path file = dir / "title";
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return fallback;
    std::string bytes, error;
    if (!buildtool::readFile(file.string(), bytes, error)) {
        warn(error);
        return fallback;
    }
    const std::string title = buildtool::convertText(bytes).title;
    return title.empty() ? fallback : title;
}

bool Builder::copyOne(const fs::path &from, const fs::path &to) {
    // Through the atomic write, so that a full disk leaves no half-copied picture.
    std::string bytes, error;
    const bool ok = buildtool::readFile(from.native(), bytes, error) &&
                    buildtool::writeFileAtomic(to.native(), bytes, error);
    if (!ok) {
        warn(error);
        m_failed = true;
    }
    return ok;
}

// Copies byte for byte: a .txt or a file named title has no special meaning in here. Callers
// ignore the result, since failures are passed on through m_failed.
bool Builder::copyTree(const fs::path &from, const fs::path &to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec) {
        warn(utf8Name(to) + ": " + ec.message());
        m_failed = true;
        return false;
    }
    for (const fs::directory_entry &e : fs::directory_iterator(from, ec)) {
        const std::string name = utf8Name(e.path().filename());
        if (name.starts_with('.')) continue;
        // is_directory follows links, so the second test is what keeps a linked folder from being
        // entered, perhaps without end. A link to a file is copied as the file it points to.
        if (e.is_directory(ec) && !e.is_symlink(ec))
            copyTree(e.path(), to / e.path().filename());
        else if (e.is_regular_file(ec))
            copyOne(e.path(), to / e.path().filename());
    }
    if (ec) {
        warn(utf8Name(from) + ": " + ec.message());
        m_failed = true;
    }
    return true;
}

// Walks depth first, making each target folder before anything is put into it. False means that a
// folder could not be made or listed, and it passes up through all levels and stops the build.
bool Builder::scan(const fs::path &srcDir, const fs::path &destDir, Node &folder, bool top) {
    std::error_code ec;
    fs::create_directories(destDir, ec);
    if (ec) {
        warn(utf8Name(destDir) + ": " + ec.message());
        return false;
    }
    std::vector<fs::directory_entry> entries;
    for (const fs::directory_entry &e : fs::directory_iterator(srcDir, ec))
        entries.push_back(e);
    if (ec) {
        warn(utf8Name(srcDir) + ": " + ec.message());
        return false;
    }
    // Plain byte order, without regard to numbers: "10 b" comes before "2 a", which is why
    // prefixes need leading zeros.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a.path().filename().native() < b.path().filename().native();
    });
    if (top) {
        // The home page leads the list, whatever its name sorts as.
        std::stable_partition(entries.begin(), entries.end(),
                              [](const auto &e) { return e.path().filename() == "index.txt"; });
    }

    for (const fs::directory_entry &e : entries) {
        const std::string name = utf8Name(e.path().filename());
        // folderTitle reads the title file separately, so it is neither listed nor copied.
        if (name.starts_with('.') || name == "title") continue;
        // The name is written into toc.xml, which is declared as UTF-8; a malformed name would
        // make the whole catalog unreadable to an XML parser.
        if (!isValidUtf8(name)) {
            warn(utf8Name(e.path()) + ": the name is not UTF-8; left out");
            continue;
        }
        const fs::path target = destDir / e.path().filename();
        if (e.is_directory(ec)) {
            if (e.is_symlink(ec)) {
                // A link back up the tree would never end.
                warn(utf8Name(e.path()) + ": a link to a folder; left out");
                continue;
            }
            if (iequals(name, "images")) {
                copyTree(e.path(), target);
                continue;
            }
            // The child is completed, with everything below it, before it is moved into its
            // parent. A folder without texts still becomes a DIR.
            Node child;
            child.folder = true;
            child.name = name;
            child.title = folderTitle(e.path(), name);
            ++m_folders;
            if (!scan(e.path(), target, child, false)) return false;
            folder.children.push_back(std::move(child));
        } else if (e.is_regular_file(ec)) {
            if (!isText(name)) {
                copyOne(e.path(), target);
                continue;
            }
            Node item;
            item.name = name;
            // Taken before the push_back below, so it is the index that the new job will get. An
            // index stays right when m_texts grows and moves its elements; a pointer would not.
            item.text = m_texts.size();
            TextJob job;
            job.source = e.path();
            job.target = target;
            job.size = e.file_size(ec);
            m_bytes += job.size;
            m_texts.push_back(std::move(job));
            folder.children.push_back(std::move(item));
        }
    }
    return true;
}

// Runs on a worker thread and touches only its own job. Errors are stored instead of printed, so
// that run can report them in catalog order whichever worker finishes first.
void convertOne(TextJob &job) {
    std::string bytes;
    if (!buildtool::readFile(job.source.string(), bytes, job.error)) return;
    buildtool::ConvertedText text = buildtool::convertText(bytes);
    job.title = std::move(text.title);
    // The stem drops the extension: "01 Preface.txt" gets the title "01 Preface".
    if (job.title.empty()) job.title = utf8Name(job.source.stem());
    buildtool::collectMissingCharacters(text.ansi, job.missing);
    buildtool::writeFileAtomic(job.target.native(), text.ansi, job.error);
}

// The workers draw indexes from a shared counter, so a long text holds up only the worker that has
// it. m_texts must not change size while they run, since they hold references into it.
void Builder::convertAll() {
    std::atomic<size_t> next{0}, done{0};
    std::mutex mutex;
    std::condition_variable finished;
    const size_t total = m_texts.size();
    auto work = [&] {
        for (size_t i; (i = next++) < total;) {
            convertOne(m_texts[i]);
            // The increment is atomic, so just one worker sees the total reached. It takes the
            // mutex because the main thread holds it from testing done until it waits; a notice
            // sent in between would be lost and the wait would last its full half second.
            if (++done == total) {
                std::lock_guard lock(mutex);
                finished.notify_all();
            }
        }
    };
    // hardware_concurrency may return 0 when the number is unknown, and the lower bound turns that
    // into 1.
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    std::vector<std::thread> workers;
    // No more threads than texts: 3 texts on 8 cores start 3. With no texts one thread starts,
    // finds no index below 0 and ends at once.
    for (unsigned k = 0; k < std::min<size_t>(count, std::max<size_t>(total, 1)); ++k)
        workers.emplace_back(work);

    const bool tty = ::isatty(2);
    auto last = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex);
    while (done < total) {
        finished.wait_for(lock, std::chrono::milliseconds(500));
        const auto now = std::chrono::steady_clock::now();
        // A terminal gets the same line redrawn about twice a second; a log gets a new line at
        // most every 5 seconds. The final count is left to the line after the joins, which only a
        // terminal gets.
        if (!m_verbose || done == total || (!tty && now - last < std::chrono::seconds(5))) continue;
        last = now;
        std::fprintf(stderr, tty ? "\rbuild: %zu of %zu texts" : "build: %zu of %zu texts\n",
                     done.load(), total);
    }
    // Must come before the joins: the last worker may still be waiting for the mutex to send its
    // notice, and joining it with the mutex held would never return.
    lock.unlock();
    for (std::thread &t : workers)
        t.join();
    if (m_verbose && tty) std::fprintf(stderr, "\rbuild: %zu of %zu texts\n", total, total);
}

// Writes the children of node, not node itself; run writes the TOC element around the top level.
// The indent is two spaces a level, so entries of a folder in the top folder, at depth 2, get
// four.
void Builder::writeXml(const Node &node, int depth, std::string &xml) const {
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    for (const Node &child : node.children) {
        if (child.folder) {
            xml += indent + "<DIR NAME=\"" + EscapeXml(child.title, EXmlPart::Attribute) +
                   "\" DIRNAME=\"" + EscapeXml(child.name, EXmlPart::Attribute) + "\">\n";
            writeXml(child, depth + 1, xml);
            xml += indent + "</DIR>\n";
        } else {
            xml += indent + "<ITEM FILE=\"" + EscapeXml(child.name, EXmlPart::Attribute) + "\">" +
                   EscapeXml(m_texts[child.text].title, EXmlPart::Text) + "</ITEM>\n";
        }
    }
}

// The set merges the characters of all texts, so each is drawn once however many texts use it.
bool Builder::drawStore() {
    std::set<char32_t> missing;
    for (const TextJob &job : m_texts)
        missing.insert(job.missing.begin(), job.missing.end());
    const fs::path file = m_dest / "qz" / "qz.dat";
    std::error_code ec;
    // With nothing missing, a store left by an earlier build is still replaced, by an empty file,
    // so that its old pictures do not stay behind.
    if (missing.empty() && !fs::exists(file, ec)) return true;

    buildtool::GlyphPainter painter;
    buildtool::QzEntries entries;
    size_t placeholders = 0;
    for (char32_t cp : missing) {
        buildtool::GlyphPicture picture = painter.draw(cp);
        std::string ref = platform::codePointReference(cp);
        // Strips the brackets: "[U+3400]" in a text is stored under the name "U+3400".
        const std::string name = ref.substr(1, ref.size() - 2);
        // A box is still a usable picture, so it brings a warning but does not fail the build. A
        // picture that cannot be encoded does, and it is left out of the store.
        if (picture.family.isEmpty()) {
            warn("no installed font has " + name + "; drew a box with its code");
            ++placeholders;
        }
        if (picture.gif.empty()) {
            warn(name + ": the picture could not be encoded");
            m_failed = true;
            continue;
        }
        const std::string description =
            picture.family.isEmpty() ? "no font" : platform::fromQString(picture.family);
        entries.emplace(name, buildtool::QzEntry{description, std::move(picture.gif)});
    }
    fs::create_directories(file.parent_path(), ec);
    std::string error;
    if (ec || !buildtool::writeQzFile(file.string(), entries, error)) {
        warn(ec ? utf8Name(file.parent_path()) + ": " + ec.message() : error);
        return false;
    }
    if (m_verbose)
        std::fprintf(stderr, "build: %zu characters drawn into qz/qz.dat, %zu of them as boxes\n",
                     entries.size(), placeholders);
    return true;
}

int Builder::run() {
    std::error_code ec;
    if (!fs::is_directory(m_src, ec)) {
        warn(utf8Name(m_src) + ": not a folder");
        return 1;
    }
    const fs::path src = fs::weakly_canonical(m_src, ec);
    // The second call would overwrite ec, so it is made only if the first succeeded. The weak form
    // is needed because DEST may not exist yet.
    const fs::path dest = ec ? fs::path() : fs::weakly_canonical(m_dest, ec);
    if (ec) {
        warn(utf8Name(m_dest) + ": " + ec.message());
        return 1;
    }
    // Compares whole path components after links and ".." are resolved. For SRC /a/b, both /a/b
    // and /a/b/c are refused, while /a/bc passes, which a comparison of plain strings would
    // refuse.
    if (std::mismatch(src.begin(), src.end(), dest.begin(), dest.end()).first == src.end()) {
        warn("DEST lies inside SRC: the collection would be read as its own source");
        return 1;
    }

    Node root;
    root.folder = true;
    // The name comes from the resolved path, so that building "." gives the folder's real name as
    // the title.
    root.title = folderTitle(m_src, utf8Name(src.filename()));
    if (!scan(m_src, m_dest, root, true)) return 1;
    // "Large" is where the wait becomes noticeable: thousands of texts or tens of megabytes.
    m_verbose = m_texts.size() >= 2000 || m_bytes >= (32u << 20);

    convertAll();
    for (const TextJob &job : m_texts) {
        if (job.error.empty()) continue;
        warn(job.error);
        m_failed = true;
    }

    // Texts are CP936 without a byte-order mark, which the DEFAULT encoding reads; naming it
    // keeps a reader's own default encoding from applying.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOC NAME=\"" +
                      EscapeXml(root.title, EXmlPart::Attribute) + "\"";
    // Looking at the first child is enough, because scan moves the top folder's index.txt to the
    // front. The folder test rules out a directory of that name.
    if (!root.children.empty() && !root.children.front().folder &&
        root.children.front().name == "index.txt")
        xml += " HOME=\"index.txt\"";
    xml += " ENCODING=\"DEFAULT\">\n";
    writeXml(root, 1, xml);
    xml += "</TOC>\n";
    std::string error;
    if (!buildtool::writeFileAtomic((m_dest / "toc.xml").string(), xml, error)) {
        warn(error);
        return 1;
    }
    if (!drawStore()) return 1;
    if (m_verbose)
        std::fprintf(stderr, "build: %zu texts in %zu folders, %ju bytes of source\n",
                     m_texts.size(), m_folders, m_bytes);
    // Files that failed on their own do not keep the rest from being written, but the exit status
    // still tells a script that the collection is incomplete.
    return m_failed ? 1 : 0;
}

} // namespace

int cmdBuild(const ToolArgs &args) {
    if (args.size() != 2) return usageError("usage: build SRC DEST");
    Builder builder{fs::path(args[0]), fs::path(args[1])};
    return builder.run();
}
