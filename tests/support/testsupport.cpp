/*
 * Gives tests throwaway folders and environments, and puts back what they change when an object
 * dies. The temporary home is built on a temporary folder, and destructors restore the environment
 * variables and the effective user. Both are settings of the whole process, so scopes of one kind
 * must end in the reverse order of their start. Programs are launched through a lookup that falls
 * back to a cached copy when the effective user cannot execute the original.
 */
#include "testsupport.h"

#include "platform/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    if (!m_dir.isValid()) throw std::runtime_error("cannot create a temporary folder");
    // QTemporaryDir gives the path without a slash at its end; the one added here lets file() join
    // by plain concatenation.
    m_path = m_dir.path().toStdString() + "/";
}

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
    const std::string full = file(name);
    QDir().mkpath(QFileInfo(QString::fromStdString(full)).path());
    writeFile(full, bytes);
    return full;
}

TempHome::TempHome() {
    // The flags keep a variable that was unset apart from one set to an empty string, so the
    // destructor can remove the first and restore the second.
    if (const char *h = std::getenv("HOME")) {
        m_oldHome = h;
        m_hadHome = true;
    }
    if (const char *x = std::getenv("XDG_CONFIG_HOME")) {
        m_oldXdg = x;
        m_hadXdg = true;
    }
    if (const char *c = std::getenv("XDG_CACHE_HOME")) {
        m_oldCache = c;
        m_hadCache = true;
    }
    QDir().mkpath(QString::fromStdString(configHome()));
    ::setenv("HOME", m_dir.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
    // What the reader rebuilds (a collection's index) goes into the temporary home as well.
    ::setenv("XDG_CACHE_HOME", (m_dir.path() + ".cache").c_str(), 1);
}

TempHome::~TempHome() {
    if (m_hadHome)
        ::setenv("HOME", m_oldHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    if (m_hadXdg)
        ::setenv("XDG_CONFIG_HOME", m_oldXdg.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    if (m_hadCache)
        ::setenv("XDG_CACHE_HOME", m_oldCache.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

UnprivilegedScope::UnprivilegedScope() : m_root(::geteuid() == 0) {
    // Only the effective user changes; the real one stays root, which is what lets the destructor
    // switch back. After a failed switch m_root is false and the destructor does nothing.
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
    // Must come before the static folder below is first built, so that the real user owns it and
    // can write into it.
    const bool switched = user != ::getuid() && ::seteuid(::getuid()) == 0;
    static const TempDir folder;
    // A folder of its own for each, as two programs may share a name.
    const std::string own = folder.file(std::to_string(copies.size()) + "/");
    const std::string copy =
        own + QFileInfo(QString::fromStdString(program)).fileName().toStdString();
    // mkdir's mode is cut by the umask, so chmod sets it again; the outer folder starts as 0700
    // and needs opening too.
    const bool made = ::chmod(folder.path().c_str(), 0755) == 0 &&
                      ::mkdir(own.c_str(), 0755) == 0 && ::chmod(own.c_str(), 0755) == 0 &&
                      QFile::copy(QString::fromStdString(program), QString::fromStdString(copy)) &&
                      ::chmod(copy.c_str(), 0755) == 0;
    if (switched) (void)::seteuid(user);
    if (!made) return program; // the run then fails as it would have, and says so
    copies.emplace(program, copy);
    return copy;
}

void startProgram(QProcess &p, const std::string &program, const QStringList &args) {
    // Runs in the child between fork and exec, so the test process keeps its own users.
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

std::string ansi(std::string_view utf8) {
    return platform::utf8ToAnsi(utf8);
}

} // namespace testsupport
