#pragma once
// Helpers shared by the tests: temporary folders, a temporary home, small file utilities.

#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <string_view>

class QProcess;

namespace testsupport {

// A temporary folder removed with the object. path() ends in '/'.
class TempDir {
public:
    TempDir();
    std::string path() const { return m_path; }
    // path() + name.
    std::string file(std::string_view name) const { return m_path + std::string(name); }
    // Writes bytes to path() + name (folders created as needed); returns the full path.
    std::string write(std::string_view name, std::string_view bytes) const;

private:
    QTemporaryDir m_dir;
    std::string m_path;
};

// Points HOME and XDG_CONFIG_HOME into a temporary folder for the object's lifetime, so no test
// touches the real user's files. configHome() ends in '/'.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;
    std::string home() const { return m_dir.path(); }
    std::string configHome() const { return m_dir.path() + ".config/"; }

private:
    TempDir m_dir;
    std::string m_oldHome, m_oldXdg, m_oldCache;
    bool m_hadHome = false, m_hadXdg = false, m_hadCache = false;
};

// Runs as another user while alive when the tests run as root, whom file permissions do not
// bind, so that a test of an unreadable or unwritable file means what it says.
class UnprivilegedScope {
public:
    UnprivilegedScope();
    ~UnprivilegedScope();
    UnprivilegedScope(const UnprivilegedScope &) = delete;
    UnprivilegedScope &operator=(const UnprivilegedScope &) = delete;

private:
    bool m_root;
};

// Starts program with args in p as the effective user. Inside an UnprivilegedScope only the
// effective user changes, and the GUI library refuses to start a program whose real and effective
// users differ: the child takes the effective user as its real one. The build folder may lie
// where that user cannot go (a clone under /root, mode 0700): the program then runs from a copy
// in a folder every user can reach.
void startProgram(QProcess &p, const std::string &program, const QStringList &args);
// The path by which the effective user can run program: program itself where that user may
// execute it, else a copy in a folder every user can reach, made once per test process. Only the
// program is copied; what it would find beside itself stays behind.
std::string reachableProgram(const std::string &program);

std::string readFile(const std::string &path);
void writeFile(const std::string &path, std::string_view bytes);

// UTF-8 literal to CP936 bytes, for writing fixtures in readable Chinese.
std::string ansi(std::string_view utf8);

} // namespace testsupport
