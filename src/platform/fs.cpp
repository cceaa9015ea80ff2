/*
 * Turns the program's CP936 paths into the byte names of the operating system and does the file
 * work on them: lookups, whole reads, replacing writes and mapped reads. Lookups and reads by
 * CP936 path fall back to a search that ignores ASCII case, while the writers take the name
 * exactly as converted. New content goes to a temporary file in the target's own folder and is
 * synced before it takes the final name, so a failed write leaves the old file alone. Mapped files
 * share one process-wide SIGBUS handler and a jump target per thread, so a read that must survive
 * a shrinking file has to go through copyOut or guardedScan.
 */
#include "fs.h"

#include "codepage.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

namespace platform {
namespace {

// Reads errno at the moment of the call, so it has to come before any call that may change it.
std::string errnoText() {
    return std::strerror(errno);
}

bool statNative(const std::string &native, struct stat &st) {
    return ::stat(native.c_str(), &st) == 0;
}

// Folds ASCII letters only, whatever the locale. The bytes of multi-byte UTF-8 characters are all
// 0x80 or above and pass unchanged, so accented letters still differ by case.
char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    return true;
}

// ENOTDIR counts as well: in "a.txt/b" with a.txt a file, b cannot exist. Other errors leave open
// whether the name is there.
bool isAbsence(int error) {
    return error == ENOENT || error == ENOTDIR;
}

// Finds the entry of folder whose name matches name without regard to case. A folder that cannot
// be listed leaves listError set: the name may be there in another case.
bool matchInFolder(const std::string &folder, std::string_view name, std::string &found,
                   std::string *listError) {
    // An empty folder means the first component of a relative path, which lives in the current
    // folder.
    DIR *d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) {
        if (listError && !isAbsence(errno))
            *listError = (folder.empty() ? std::string(".") : folder) + ": " + errnoText();
        return false;
    }
    bool ok = false;
    while (dirent *e = ::readdir(d)) {
        // The first match in listing order wins; when two entries differ only in case, that order
        // decides.
        if (equalsNoCase(e->d_name, name)) {
            found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

// The SIGBUS guard of MappedFile: a read of a page that no longer exists jumps back here.
thread_local sigjmp_buf *volatile t_busGuard = nullptr;
// Filled once by installBusGuard and only read afterwards, by the handler.
struct sigaction g_previousBus {};

// A fault on a mapped page is delivered to the thread that caused it, so the thread's own
// t_busGuard is the right one to test. With a guard set, the jump leaves the handler for good.
// With neither a guard nor an earlier handler, the default action is put back and the signal
// raised again, which ends the process.
void onBus(int sig, siginfo_t *info, void *ctx) {
    if (t_busGuard) siglongjmp(*t_busGuard, 1);
    // Not ours: hand it to whoever was there before.
    if (g_previousBus.sa_flags & SA_SIGINFO) {
        if (g_previousBus.sa_sigaction) {
            g_previousBus.sa_sigaction(sig, info, ctx);
            return;
        }
    } else if (g_previousBus.sa_handler != SIG_IGN && g_previousBus.sa_handler != SIG_DFL) {
        g_previousBus.sa_handler(sig);
        return;
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void installBusGuard() {
    // The handler is installed once per process; a second installation would record onBus as its
    // own predecessor and make it call itself.
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = onBus;
        // SA_NODEFER keeps SIGBUS unblocked inside the handler, which may leave by a jump instead
        // of returning. SA_SIGINFO supplies the arguments that are handed on to an earlier
        // handler.
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &g_previousBus);
    });
}

// The native name with the case-insensitive fallback; listError (optional) says why a folder on
// the way could not be searched when the name was not found.
std::string resolveNative(const std::string &exact, std::string *listError) {
    // The exact name comes back unchanged when it exists, when a component has no match, or when
    // the failure is not an absence. A result that differs from it therefore means that another
    // spelling was found.
    struct stat st {};
    if (exact.empty() || statNative(exact, st)) return exact;
    if (!isAbsence(errno)) {
        if (listError) *listError = exact + ": " + errnoText();
        return exact;
    }

    // Walk the components, keeping the exact name where it exists.
    std::string built;
    // With "/data/books/A.txt" on disk and "/data/Books/a.txt" asked for, built grows from "/" to
    // "/data", then "/data/books", then "/data/books/A.txt". Each component is looked up in the
    // folder already resolved, so one wrong case early on does not spoil the rest.
    size_t i = 0;
    if (exact[0] == '/') {
        built = "/";
        i = 1;
    }
    // Equality is allowed so that a path ending in a slash gets a last round with an empty part,
    // which adds nothing; i then passes the end.
    while (i <= exact.size()) {
        size_t j = exact.find('/', i);
        if (j == std::string::npos) j = exact.size();
        const std::string part = exact.substr(i, j - i);
        if (!part.empty()) {
            std::string candidate = built + part;
            // "." and ".." are kept as written, since a match by name would have no meaning for
            // them.
            if (!statNative(candidate, st) && part != "." && part != "..") {
                std::string found;
                // One unmatched component gives up the whole walk, so callers report the path that
                // was asked for and not a half-resolved one.
                if (!matchInFolder(built, part, found, listError)) return exact;
                candidate = built + found;
            }
            built = candidate;
        }
        if (j < exact.size()) built += '/';
        i = j + 1;
    }
    return built;
}

// The length of the well-formed UTF-8 sequence at text[i], or 0 when the byte starts none
// (overlong forms, surrogates and values past U+10FFFF included).
size_t utf8SequenceAt(std::string_view text, size_t i, char32_t &cp) {
    // cp may be left half built when the result is 0, so callers must test the length first.
    const auto b = static_cast<unsigned char>(text[i]);
    size_t len = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        // The narrower second byte excludes bad forms before decoding: E0 A0 80 is U+0800, the
        // first value that needs three bytes, and ED 9F BF is U+D7FF, the last before the
        // surrogates.
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        // In the same way F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the two ends of the
        // four-byte range.
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    // The first byte gives its low bits and each later byte six more: E4 B8 80 goes 0x4, 0x138,
    // 0x4E00.
    cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if (k == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (c & 0x3F);
    }
    return len;
}

} // namespace

// Turns CP936 text into UTF-8 and undoes the references that ansiFromNative writes, so that a name
// read from a folder listing opens the same file again.
std::string nativeName(std::string_view ansiPath) {
    // Collections' paths are nearly always plain ASCII, which is its own OS name.
    if (std::none_of(ansiPath.begin(), ansiPath.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80 || c == '[';
        }))
        return std::string(ansiPath);
    // References written for characters CP936 lacks map back to the character in OS names.
    std::string out;
    out.reserve(ansiPath.size());
    size_t i = 0;
    while (i < ansiPath.size()) {
        size_t len = 0;
        const char32_t value = ansiPath[i] == '[' ? referenceValueAt(ansiPath, i, len) : 0;
        // This test has to come before referenceAt, which refuses surrogate values. The low byte
        // is the original one: "[U+DCE9]" gives back the byte E9.
        if (value >= 0xDC80 && value <= 0xDCFF) {
            // A raw byte of a name that was not UTF-8 goes back as that byte.
            out += static_cast<char>(value & 0xFF);
            i += len;
            continue;
        }
        // Only characters CP936 may lack are written as references, all beyond ASCII; a
        // "[U+002F]" or "[U+0000]" turned back would add a folder level or cut the name.
        if (value != 0 && referenceAt(ansiPath, i, len) == value) {
            appendUtf8(out, value);
            i += len;
            continue;
        }
        // Copy a run up to the next '[' at a character boundary and convert it whole.
        size_t j = i + 1;
        // The first character is taken whatever it is, so a '[' that opens no usable reference is
        // copied as text and the loop still moves on. Stepping by whole characters matters because
        // 0x5B, the code of '[', can also be a trail byte.
        if (isLeadByte(static_cast<unsigned char>(ansiPath[i])) && j < ansiPath.size()) ++j;
        while (j < ansiPath.size() && ansiPath[j] != '[') {
            j += isLeadByte(static_cast<unsigned char>(ansiPath[j])) && j + 1 < ansiPath.size() ? 2
                                                                                                : 1;
        }
        out += ansiToUtf8(ansiPath.substr(i, j - i));
        i = j;
    }
    return out;
}

// No byte of the name is lost. A character that CP936 lacks becomes a reference, and a byte that
// is not part of well-formed UTF-8 becomes one in the range U+DC80 to U+DCFF, so E9 alone gives
// "[U+DCE9]". That range is free for this because utf8SequenceAt refuses encoded surrogates.
std::string ansiFromNative(std::string_view nativePath) {
    std::string out;
    out.reserve(nativePath.size());
    size_t i = 0;
    while (i < nativePath.size()) {
        const auto b = static_cast<unsigned char>(nativePath[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t len = utf8SequenceAt(nativePath, i, cp);
        if (len == 0) {
            out += codePointReference(0xDC00 | b);
            // Only the one bad byte is skipped, so a valid character right after it is still
            // recognised.
            ++i;
            continue;
        }
        appendCodePoint(out, cp);
        i += len;
    }
    return out;
}

// Drops the reason when a folder on the way could not be listed; entryType calls resolveNative
// itself to keep it.
std::string resolvePath(std::string_view ansiPath) {
    return resolveNative(nativeName(ansiPath), nullptr);
}

// There are three outcomes: the entry exists and its type is given, it is surely absent (ok with
// missing set), or the question could not be settled (not ok, with the reason). Links are
// followed.
Result<EntryType> entryType(std::string_view ansiPath) {
    Result<EntryType> r;
    std::string listError;
    const std::string native = resolveNative(nativeName(ansiPath), &listError);
    struct stat st {};
    if (statNative(native, st)) {
        r.ok = true;
        r.value = S_ISREG(st.st_mode)   ? EntryType::File
                  : S_ISDIR(st.st_mode) ? EntryType::Folder
                                        : EntryType::Other;
        return r;
    }
    const int error = errno;
    // An absence is believed only if every folder that had to be searched could be listed;
    // otherwise the name may be there in another case.
    if (isAbsence(error) && listError.empty()) {
        r.ok = true;
        r.missing = true;
        r.value = EntryType::Missing;
        return r;
    }
    if (!listError.empty()) {
        r.error = listError;
        // The bare reason is what follows the last ": ", so "/data: Permission denied" gives
        // "Permission denied".
        r.reason = listError.substr(listError.rfind(": ") + 2);
    } else {
        r.reason = std::strerror(error);
        r.error = native + ": " + r.reason;
    }
    return r;
}

// False also covers a name that could not be examined; entryType tells that from an absence.
bool fileExists(std::string_view ansiPath) {
    struct stat st {};
    return statNative(resolvePath(ansiPath), st) && S_ISREG(st.st_mode);
}

bool folderExists(std::string_view ansiPath) {
    struct stat st {};
    return statNative(resolvePath(ansiPath), st) && S_ISDIR(st.st_mode);
}

// Creates the last level only, so the parent must exist. A folder that is already there, or that
// another process makes first, counts as success.
bool makeFolder(std::string_view ansiPath) {
    std::string native = nativeName(ansiPath);
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    if (::mkdir(native.c_str(), 0755) == 0) return true;
    struct stat st {};
    return statNative(native, st) && S_ISDIR(st.st_mode);
}

// Returns a descriptor that the caller must close, or a negative value. O_NONBLOCK keeps the open
// from waiting on a pipe without a writer and stays set on the descriptor. The kind of file is not
// checked, which openRegularFile does.
int openForReading(std::string_view ansiPath) {
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const std::string exact = nativeName(ansiPath);
    int fd = ::open(exact.c_str(), flags);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        const std::string resolved = resolvePath(ansiPath);
        if (resolved != exact) fd = ::open(resolved.c_str(), flags);
    }
    return fd;
}

// A count below the one asked for means the end of the file or an error, and the caller cannot
// tell which. Short reads and interrupted calls are continued.
size_t readUpTo(int fd, void *buf, size_t count) {
    auto *p = static_cast<char *>(buf);
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, p + got, count - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    return got;
}

// One write may take only part of the bytes, so the rest is offered again. On false errno holds
// the cause, and some bytes may already be in the file.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO; // nothing written and no error: stop rather than spin
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

namespace {

// Serves both Result and Status: the requires test sets missing only in types that have such a
// field.
template <typename R> R failure(const std::string &native, std::string reason, bool missing) {
    R r;
    r.reason = std::move(reason);
    r.error = native + ": " + r.reason;
    if constexpr (requires { r.missing; }) r.missing = missing;
    return r;
}

// A name for the temporary file beside target that no other writer picks.
std::string temporaryNameFor(const std::string &target) {
    // The process id separates running programs and the counter separates calls within one; the
    // random number covers what these two cannot.
    static std::atomic<unsigned> counter{0};
    // One generator per thread, because std::mt19937 may not be used by several threads at once
    // without a lock.
    thread_local std::mt19937 random{std::random_device{}()};
    char tail[48];
    std::snprintf(tail, sizeof tail, ".%d.%u.%08x.tmp", static_cast<int>(::getpid()),
                  counter.fetch_add(1), static_cast<unsigned>(random()));
    // The temporary name stays in the target's folder because a rename or a link cannot cross file
    // systems.
    const size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // A leading dot keeps the half-written file out of listings; the name is cut so that the
    // whole stays within the usual limit of 255 bytes.
    return folder + "." + name.substr(0, 160) + tail;
}

} // namespace

// The caller owns the descriptor. O_NONBLOCK lets the open of a pipe return at once, so that it
// can be refused below instead of hanging.
Result<int> openRegularFile(const std::string &nativePath) {
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return failure<Result<int>>(nativePath, std::strerror(error), isAbsence(error));
    }
    struct stat st {};
    // The type is asked of the open descriptor, not of the name, so it describes the very file
    // that will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        return failure<Result<int>>(nativePath, folder ? "is a folder" : "not a regular file",
                                    false);
    }
    // Regular files never block; the flag goes so that a reader sees plain blocking reads.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Result<int> r;
    r.value = fd;
    r.ok = true;
    return r;
}

Result<std::string> readNativeFile(const std::string &nativePath) {
    const Result<int> opened = openRegularFile(nativePath);
    Result<std::string> r;
    if (!opened.ok) {
        r.error = opened.error;
        r.reason = opened.reason;
        r.missing = opened.missing;
        return r;
    }
    const int fd = opened.value;
    struct stat st {};
    // The size only reserves memory; the loop reads to the end of the file, so a file that grows
    // or that reports size 0, as those under /proc do, is still read whole.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) r.value.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved before close, which may change errno.
            const int error = errno;
            ::close(fd);
            return failure<Result<std::string>>(nativePath, std::strerror(error), false);
        }
        if (n == 0) break;
        r.value.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    r.ok = true;
    return r;
}

Result<std::string> readWholeFile(std::string_view ansiPath) {
    return readNativeFile(resolvePath(ansiPath));
}

// Passes a name that is absent or that is a regular file. Without the refusal, a rename onto a
// device or a pipe would replace it with a plain file.
Status checkOutputName(const std::string &nativePath) {
    struct stat st {};
    if (::stat(nativePath.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return failure<Status>(
                nativePath, S_ISDIR(st.st_mode) ? "is a folder" : "not a regular file", false);
    } else if (!isAbsence(errno)) {
        return failure<Status>(nativePath, std::strerror(errno), false);
    }
    Status s;
    s.ok = true;
    return s;
}

// Readers of the name see either the old content or the complete new one. The order carries this:
// mode, bytes, fsync and close on the temporary file, and only then the rename. Renaming before
// the fsync could leave an incomplete file under the real name after a crash.
Status writeNativeFileAtomic(const std::string &nativePath, std::string_view bytes) {
    if (nativePath.empty()) return failure<Status>(nativePath, "no file name", false);
    Status s = checkOutputName(nativePath);
    if (!s.ok) return s;
    // A link to a file writes the file, and stays a link.
    std::string target = nativePath;
    struct stat st {};
    const bool replacing = ::stat(nativePath.c_str(), &st) == 0;
    if (replacing) {
        char buf[PATH_MAX];
        // The temporary file must lie beside the file that the link leads to; renaming over the
        // link itself would replace the link.
        if (::realpath(nativePath.c_str(), buf)) target = buf;
    }
    std::string temporary;
    int fd = -1;
    // Only a name already taken is worth another try; O_EXCL makes sure that no existing file is
    // opened and overwritten.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryNameFor(target);
        // 0666 less the umask, as any new file; a replaced file gets its own mode below.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return failure<Status>(nativePath, std::strerror(errno), false);
    // The mask drops the file type bits, so 0100644 becomes 0644. EPERM is let pass: where the
    // mode may not be changed, the content is still written.
    bool ok = (!replacing || ::fchmod(fd, st.st_mode & 07777) == 0 || errno == EPERM) &&
              writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Taken before close, which would otherwise be able to hide the first cause.
    int error = ok ? 0 : errno;
    // Some file systems report a failed write only at close, so its result decides whether the
    // rename may happen.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return failure<Status>(nativePath, std::strerror(error), false);
    }
    s.ok = true;
    return s;
}

// The name is used as written, without the search that ignores case.
Status writeWholeFileAtomic(std::string_view ansiPath, std::string_view bytes) {
    return writeNativeFileAtomic(nativeName(ansiPath), bytes);
}

// Like writeNativeFileAtomic, but an existing target makes it fail and stays untouched. The umask
// still applies to mode, as for any new file.
Status createWholeFileAtomic(std::string_view ansiPath, std::string_view bytes, unsigned mode) {
    const std::string target = nativeName(ansiPath);
    if (target.empty()) return failure<Status>(target, "no file name", false);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryNameFor(target);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    static_cast<mode_t>(mode));
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return failure<Status>(target, std::strerror(errno), false);
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // link() never replaces: a file that appeared meanwhile wins. Where the file system has no
    // links, a rename that refuses to replace does the same.
    if (ok && ::link(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        // EEXIST is final and the rename is not tried. After any other failure of link,
        // RENAME_NOREPLACE gives the same promise in one step.
        if (error == EEXIST ||
            ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) !=
                0) {
            ok = false;
            // The rename was the last attempt, so its error is the one to report; with EEXIST the
            // cause from link stays. The unlink that follows drops the spare name after a link and
            // finds nothing after a rename.
            if (error != EEXIST) error = errno;
        }
    }
    ::unlink(temporary.c_str());
    if (!ok) return failure<Status>(target, std::strerror(error), false);
    Status s;
    s.ok = true;
    return s;
}

// Prepares an empty scratch file that another writer fills by its path m_path, after which commit
// puts it in the target's place. Where /proc is there, the path runs through this object's folder
// descriptor, so it works only in this process and only while the object lives.
ScratchOutput::ScratchOutput(const std::string &nativeTarget) : m_target(nativeTarget) {
    m_status = checkOutputName(nativeTarget);
    if (!m_status.ok) return;
    // So far only the name has passed; ok is set again at the end, once the scratch file exists.
    m_status.ok = false;
    std::string target = nativeTarget;
    struct stat st {};
    const bool replacing = ::stat(nativeTarget.c_str(), &st) == 0;
    if (replacing) {
        char buf[PATH_MAX];
        if (::realpath(nativeTarget.c_str(), buf)) target = buf;
    }
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    m_name = slash == std::string::npos ? target : target.substr(slash + 1);
    // A target that ends in a slash leaves no file name, even if no such folder exists.
    if (m_name.empty()) {
        m_status = failure<Status>(nativeTarget, "is a folder", false);
        return;
    }
    // Holding the folder itself keeps the later rename and removal in the same place, even if the
    // folder is renamed meanwhile. O_PATH does not need the right to list it.
    m_folder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0) {
        m_status = failure<Status>(nativeTarget, std::strerror(errno), false);
        return;
    }
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // ASCII only: the writer names it through a QString.
        m_scratch = temporaryNameFor("lumvex-output");
        fd = ::openat(m_folder, m_scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        m_status = failure<Status>(nativeTarget, std::strerror(errno), false);
        m_scratch.clear();
        return;
    }
    // Keeping the old mode is a best effort here; a failure does not stop the output.
    if (replacing) (void)::fchmod(fd, st.st_mode & 07777);
    ::close(fd);
    // Without /proc the folder's own name has to do.
    m_path = ::access("/proc/self/fd", X_OK) == 0
                 ? "/proc/self/fd/" + std::to_string(m_folder) + "/" + m_scratch
                 : folder + m_scratch;
    m_status.ok = true;
}

// Without a successful commit the scratch file is removed, which needs the folder descriptor, so
// that is closed last.
ScratchOutput::~ScratchOutput() {
    if (!m_committed && !m_scratch.empty() && m_folder >= 0)
        ::unlinkat(m_folder, m_scratch.c_str(), 0);
    if (m_folder >= 0) ::close(m_folder);
}

// Call it when the writer has finished. On failure the target is unchanged and the destructor
// clears the scratch file away.
Status ScratchOutput::commit() {
    if (!m_status.ok) return m_status;
    // What the writer left must be flushed before it takes the place of the old file.
    const int fd = ::openat(m_folder, m_scratch.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure<Status>(m_target, std::strerror(errno), false);
    // fsync flushes the file's data whichever descriptor wrote it, so a read-only one opened
    // afterwards will do.
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced) return failure<Status>(m_target, std::strerror(error), false);
    if (::renameat(m_folder, m_scratch.c_str(), m_folder, m_name.c_str()) != 0)
        return failure<Status>(m_target, std::strerror(errno), false);
    m_committed = true;
    Status s;
    s.ok = true;
    return s;
}

// Keeps the slash, so folderOf and fileNameOf joined give the path again: "a/b.txt" splits into
// "a/" and "b.txt", and "b.txt" into "" and "b.txt". A search by bytes is enough, as CP936 trail
// bytes start at 0x40, above '/'.
std::string folderOf(std::string_view path) {
    const size_t p = path.rfind('/');
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string fileNameOf(std::string_view path) {
    const size_t p = path.rfind('/');
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string toSlashes(std::string_view path) {
    std::string s(path);
    // '\' (0x5C) is also a valid trail byte of two-byte characters, so only lone ones change.
    for (size_t i = 0; i < s.size(); ++i) {
        if (isLeadByte(static_cast<unsigned char>(s[i]))) {
            ++i;
        } else if (s[i] == '\\') {
            s[i] = '/';
        }
    }
    return s;
}

// An empty path stays empty; a slash would turn "here" into the root folder.
std::string withTrailingSlash(std::string_view path) {
    std::string s(path);
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

// Works on the text alone: ".." and links stay as they are. In /home/u, "./a" gives "/home/u/a"
// and "." gives "/home/u/". If the current folder cannot be had, the path comes back unchanged.
std::string absolutePath(std::string_view ansiPath) {
    if (!ansiPath.empty() && ansiPath.front() == '/') return std::string(ansiPath);
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return std::string(ansiPath);
    std::string base = withTrailingSlash(ansiFromNative(buf));
    std::string_view rest = ansiPath;
    while (rest.substr(0, 2) == "./")
        rest.remove_prefix(2);
    if (rest == ".") rest = {};
    return base + std::string(rest);
}

MappedFile::~MappedFile() {
    close();
}

// The source is emptied so that only one object ever unmaps the memory.
MappedFile::MappedFile(MappedFile &&other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_open(other.m_open) {
    other.m_data = nullptr;
    other.m_size = 0;
    other.m_open = false;
}

MappedFile &MappedFile::operator=(MappedFile &&other) noexcept {
    if (this != &other) {
        // The mapping held so far has to be released first, or its address would be lost.
        close();
        m_data = other.m_data;
        m_size = other.m_size;
        m_open = other.m_open;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_open = false;
    }
    return *this;
}

// Any earlier mapping is gone even when this call fails, so pointers into it must not be kept
// across it.
Status MappedFile::open(std::string_view ansiPath) {
    close();
    Status s;
    const std::string native = resolvePath(ansiPath);
    const Result<int> opened = openRegularFile(native);
    if (!opened.ok) {
        s.error = opened.error;
        s.reason = opened.reason;
        return s;
    }
    const int fd = opened.value;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        s.reason = errnoText();
        s.error = native + ": " + s.reason;
        ::close(fd);
        return s;
    }
    // mmap refuses a length of 0, so an empty file counts as open with a null pointer and size 0.
    if (st.st_size > 0) {
        void *p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            s.reason = errnoText();
            s.error = native + ": " + s.reason;
            ::close(fd);
            return s;
        }
        m_data = static_cast<const unsigned char *>(p);
        m_size = static_cast<size_t>(st.st_size);
        installBusGuard();
    }
    ::close(fd);
    // A mapping stays valid after its descriptor is closed.
    m_open = true;
    s.ok = true;
    return s;
}

// The descriptor remains the caller's and is not closed here. The size is taken on the caller's
// word; touching pages wholly past the end of the file raises SIGBUS. The error holds no path,
// since only a descriptor is known.
Status MappedFile::map(int fd, size_t size) {
    close();
    Status s;
    if (size > 0) {
        void *p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            s.error = errnoText();
            return s;
        }
        m_data = static_cast<const unsigned char *>(p);
        m_size = size;
        installBusGuard();
    }
    m_open = true;
    s.ok = true;
    return s;
}

// May be called repeatedly: the pointer is cleared, so the memory is unmapped once.
void MappedFile::close() {
    if (m_data) ::munmap(const_cast<unsigned char *>(m_data), m_size);
    m_data = nullptr;
    m_size = 0;
    m_open = false;
}

// Returns false for a range outside the mapping or for a page that has gone; in the second case
// dest may already be partly filled.
bool MappedFile::copyOut(size_t offset, size_t length, void *dest) const {
    // Subtracting instead of adding offset and length avoids an overflow with huge values. With
    // size 100 and offset 90, a length of 20 exceeds the remaining 10 and is refused.
    if (offset > m_size || length > m_size - offset) return false;
    if (length == 0) return true;
    struct Copy {
        void *dest;
        const unsigned char *from;
        size_t length;
    } copy{dest, m_data + offset, length};
    return guardedScan(
        [](void *c) {
            const auto *p = static_cast<const Copy *>(c);
            std::memcpy(p->dest, p->from, p->length);
        },
        &copy);
}

// Runs scan and returns false if a page it reads no longer exists. The jump abandons scan midway
// without running destructors, so it must not hold locks or own memory while it reads.
bool MappedFile::guardedScan(void (*scan)(void *context), void *context) const {
    sigjmp_buf guard;
    // Keeping the previous target lets guarded scans nest; both ways out put it back.
    sigjmp_buf *const outer = t_busGuard;
    // sigsetjmp returns 0 when called and 1 when onBus jumps back. The second argument has the
    // signal mask saved and restored as well.
    if (sigsetjmp(guard, 1) != 0) {
        t_busGuard = outer;
        return false;
    }
    // Set only once sigsetjmp has filled guard, and reset before the return, because guard lives
    // in this stack frame.
    t_busGuard = &guard;
    // The fences keep the reads between the two stores: the fault arrives as a signal, which
    // the compiler cannot see coming.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    scan(context);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_busGuard = outer;
    return true;
}

} // namespace platform
