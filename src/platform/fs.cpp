#include "fs.h"

#include "codepage.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSaveFile>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

std::string errnoText() {
    return std::strerror(errno);
}

bool statNative(const std::string &native, struct stat &st) {
    return ::stat(native.c_str(), &st) == 0;
}

char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    return true;
}

// Finds the entry of folder whose name matches name without regard to case.
bool matchInFolder(const std::string &folder, std::string_view name, std::string &found) {
    DIR *d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return false;
    bool ok = false;
    while (dirent *e = ::readdir(d)) {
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
struct sigaction g_previousBus {};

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
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = onBus;
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &g_previousBus);
    });
}

} // namespace

std::string nativeName(std::string_view ansiPath) {
    // References written for characters CP936 lacks map back to the character in OS names.
    std::string out;
    out.reserve(ansiPath.size());
    size_t i = 0;
    while (i < ansiPath.size()) {
        if (ansiPath[i] == '[' && ansiPath.substr(i, 3) == "[U+") {
            size_t j = i + 3;
            char32_t cp = 0;
            while (j < ansiPath.size() && j - i - 3 < 6 &&
                   std::isxdigit(static_cast<unsigned char>(ansiPath[j]))) {
                const char c = ansiPath[j];
                cp = cp * 16 + static_cast<char32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
                ++j;
            }
            // Only characters CP936 may lack are written as references, all beyond ASCII; a
            // "[U+002F]" or "[U+0000]" turned back would add a folder level or cut the name.
            if (j < ansiPath.size() && ansiPath[j] == ']' && j - i - 3 >= 4 && cp >= 0x80 &&
                cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                QString q = QString::fromUcs4(&cp, 1);
                out += q.toStdString();
                i = j + 1;
                continue;
            }
        }
        // Copy a run up to the next '[' at a character boundary and convert it whole.
        size_t j = i + 1;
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

std::string ansiFromNative(std::string_view nativePath) {
    return utf8ToAnsi(nativePath);
}

std::string resolvePath(std::string_view ansiPath) {
    const std::string exact = nativeName(ansiPath);
    struct stat st {};
    if (exact.empty() || statNative(exact, st)) return exact;

    // Walk the components, keeping the exact name where it exists.
    std::string built;
    size_t i = 0;
    if (exact[0] == '/') {
        built = "/";
        i = 1;
    }
    while (i <= exact.size()) {
        size_t j = exact.find('/', i);
        if (j == std::string::npos) j = exact.size();
        const std::string part = exact.substr(i, j - i);
        if (!part.empty()) {
            std::string candidate = built + part;
            if (!statNative(candidate, st) && part != "." && part != "..") {
                std::string found;
                if (!matchInFolder(built, part, found)) return exact;
                candidate = built + found;
            }
            built = candidate;
        }
        if (j < exact.size()) built += '/';
        i = j + 1;
    }
    return built;
}

bool fileExists(std::string_view ansiPath) {
    struct stat st {};
    return statNative(resolvePath(ansiPath), st) && S_ISREG(st.st_mode);
}

bool folderExists(std::string_view ansiPath) {
    struct stat st {};
    return statNative(resolvePath(ansiPath), st) && S_ISDIR(st.st_mode);
}

bool makeFolder(std::string_view ansiPath) {
    std::string native = nativeName(ansiPath);
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    if (::mkdir(native.c_str(), 0755) == 0) return true;
    struct stat st {};
    return statNative(native, st) && S_ISDIR(st.st_mode);
}

Result<std::string> readWholeFile(std::string_view ansiPath) {
    Result<std::string> r;
    const std::string native = resolvePath(ansiPath);
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        r.error = native + ": " + errnoText();
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        r.error = native + ": is a folder";
        return r;
    }
    if (st.st_size > 0) r.value.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            r.error = native + ": " + errnoText();
            ::close(fd);
            return r;
        }
        if (n == 0) break;
        r.value.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    r.ok = true;
    return r;
}

Status writeWholeFileAtomic(std::string_view ansiPath, std::string_view bytes) {
    Status s;
    // Writes to an existing file go to the name it has, whatever case the caller used.
    const QString native = QString::fromStdString(resolvePath(ansiPath));
    QSaveFile f(native);
    if (!f.open(QIODevice::WriteOnly)) {
        s.error = native.toStdString() + ": " + f.errorString().toStdString();
        return s;
    }
    if (f.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        s.error = native.toStdString() + ": " + f.errorString().toStdString();
        f.cancelWriting();
        return s;
    }
    if (!f.commit()) {
        s.error = native.toStdString() + ": " + f.errorString().toStdString();
        return s;
    }
    s.ok = true;
    return s;
}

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

std::string withTrailingSlash(std::string_view path) {
    std::string s(path);
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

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

MappedFile::MappedFile(MappedFile &&other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_open(other.m_open) {
    other.m_data = nullptr;
    other.m_size = 0;
    other.m_open = false;
}

MappedFile &MappedFile::operator=(MappedFile &&other) noexcept {
    if (this != &other) {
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

Status MappedFile::open(std::string_view ansiPath) {
    close();
    Status s;
    const std::string native = resolvePath(ansiPath);
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        s.error = native + ": " + errnoText();
        return s;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        s.error = native + ": not a regular file";
        ::close(fd);
        return s;
    }
    if (st.st_size > 0) {
        void *p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            s.error = native + ": " + errnoText();
            ::close(fd);
            return s;
        }
        m_data = static_cast<const unsigned char *>(p);
        m_size = static_cast<size_t>(st.st_size);
        installBusGuard();
    }
    ::close(fd);
    m_open = true;
    s.ok = true;
    return s;
}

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

void MappedFile::close() {
    if (m_data) ::munmap(const_cast<unsigned char *>(m_data), m_size);
    m_data = nullptr;
    m_size = 0;
    m_open = false;
}

bool MappedFile::copyOut(size_t offset, size_t length, void *dest) const {
    if (offset > m_size || length > m_size - offset) return false;
    if (length == 0) return true;
    sigjmp_buf guard;
    sigjmp_buf *const outer = t_busGuard;
    if (sigsetjmp(guard, 1) != 0) {
        t_busGuard = outer;
        return false;
    }
    t_busGuard = &guard;
    // The fences keep the copy between the two stores: the fault arrives as a signal, which the
    // compiler cannot see coming.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(dest, m_data + offset, length);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_busGuard = outer;
    return true;
}

bool MappedFile::guardedScan(void (*scan)(void *context), void *context) const {
    sigjmp_buf guard;
    sigjmp_buf *const outer = t_busGuard;
    if (sigsetjmp(guard, 1) != 0) {
        t_busGuard = outer;
        return false;
    }
    t_busGuard = &guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    scan(context);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_busGuard = outer;
    return true;
}

} // namespace platform
