#include "testsupport.h"

#include "platform/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace testsupport {

TempDir::TempDir() {
    if (!m_dir.isValid()) throw std::runtime_error("cannot create a temporary folder");
    m_path = m_dir.path().toStdString() + "/";
}

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
    const std::string full = file(name);
    QDir().mkpath(QFileInfo(QString::fromStdString(full)).path());
    writeFile(full, bytes);
    return full;
}

namespace {

const char *const kHomeVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};

} // namespace

TempHome::TempHome() {
    for (size_t i = 0; i < 3; ++i) {
        const char *v = std::getenv(kHomeVariables[i]);
        m_old[i] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    QDir().mkpath(QString::fromStdString(configHome()));
    ::setenv("HOME", m_dir.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", cacheHome().c_str(), 1);
}

TempHome::~TempHome() {
    for (size_t i = 0; i < 3; ++i) {
        if (m_old[i])
            ::setenv(kHomeVariables[i], m_old[i]->c_str(), 1);
        else
            ::unsetenv(kHomeVariables[i]);
    }
}

UnprivilegedScope::UnprivilegedScope() : m_root(::geteuid() == 0) {
    if (m_root && ::seteuid(65534) != 0) m_root = false;
}

UnprivilegedScope::~UnprivilegedScope() {
    if (m_root) (void)::seteuid(0);
}

std::string reachableProgram(const std::string &program) {
    if (::euidaccess(program.c_str(), X_OK) == 0) return program;
    static std::mutex lock;
    static std::map<std::string, std::string> copies;
    const std::lock_guard guard(lock);
    if (const auto it = copies.find(program); it != copies.end()) return it->second;
    // The copy is made with the real user's rights: the effective user cannot read the program
    // where it lies.
    const uid_t user = ::geteuid();
    const bool switched = user != ::getuid() && ::seteuid(::getuid()) == 0;
    static const TempDir folder;
    // A folder of its own for each, as two programs may share a name.
    const std::string own = folder.file(std::to_string(copies.size()) + "/");
    const std::string copy =
        own + QFileInfo(QString::fromStdString(program)).fileName().toStdString();
    bool made = ::chmod(folder.path().c_str(), 0755) == 0 && ::mkdir(own.c_str(), 0755) == 0 &&
                ::chmod(own.c_str(), 0755) == 0 &&
                QFile::copy(QString::fromStdString(program), QString::fromStdString(copy)) &&
                ::chmod(copy.c_str(), 0755) == 0;
    // A program that hands commands on to one beside it (lumvex-tool to lumvex-tool-qt) finds
    // it beside the copy.
    const std::string companion = program + "-qt";
    if (made && ::access(companion.c_str(), X_OK) == 0)
        made =
            QFile::copy(QString::fromStdString(companion), QString::fromStdString(copy + "-qt")) &&
            ::chmod((copy + "-qt").c_str(), 0755) == 0;
    if (switched) (void)::seteuid(user);
    if (!made) return program; // the run then fails as it would have, and says so
    copies.emplace(program, copy);
    return copy;
}

void startProgram(QProcess &p, const std::string &program, const QStringList &args) {
    p.setChildProcessModifier([] {
        const uid_t user = ::geteuid();
        if (user != ::getuid()) (void)::setresuid(user, user, user);
    });
    p.start(QString::fromStdString(reachableProgram(program)), args);
}

std::string readFile(const std::string &path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

void writeFile(const std::string &path, std::string_view bytes) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path);
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void backdate(const std::string &path) {
    const timespec hourAgo{::time(nullptr) - 3600, 0};
    const timespec times[2] = {hourAgo, hourAgo};
    std::vector<std::string> pending{path};
    while (!pending.empty()) {
        const std::string p = pending.back();
        pending.pop_back();
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (DIR *d = ::opendir(p.c_str())) {
                while (const dirent *e = ::readdir(d)) {
                    const std::string name = e->d_name;
                    if (name != "." && name != "..")
                        pending.push_back(p + (p.back() == '/' ? "" : "/") + name);
                }
                ::closedir(d);
            }
        }
        ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

std::string ansi(std::string_view utf8) {
    return platform::utf8ToAnsi(utf8);
}

} // namespace testsupport
