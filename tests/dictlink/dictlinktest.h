#pragma once
// Helpers of the dictionary-link tests: a private runtime folder for the sockets and blocks.

#include "dictlink/copydata.h"
#include "dictlink/dictlink.h"
#include "support/testsupport.h"

#include <ostream>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace dictlinktest {

// Sets (or, with nullopt, unsets) an environment variable for the object's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::optional<std::string> &value) : m_name(name) {
        if (const char *old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// XDG_RUNTIME_DIR in a temporary folder (0700, as a session's is): the blocks and sockets of a
// test never meet those of the user or of another test.
class TempRuntime {
public:
    TempRuntime() : m_env("XDG_RUNTIME_DIR", m_dir.path()) {}
    std::string path() const { return m_dir.path(); }

private:
    testsupport::TempDir m_dir;
    ScopedEnv m_env;
};

// Writes an executable `name` into dir that appends each of its arguments, one a line, to
// logPath and prints "meaning of " with its last argument; returns its path. A shell script, so
// it needs no PATH of its own: the tests keep PATH to their private folder.
inline std::string writeFakeDictionary(const testsupport::TempDir &dir, const std::string &name,
                                       const std::string &logPath) {
    const std::string path =
        dir.write(name, "#!/bin/sh\n"
                        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                            logPath +
                            "'\n"
                            "for a in \"$@\"; do last=$a; done\n"
                            "printf 'meaning of %s\\n' \"$last\"\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

} // namespace dictlinktest

// Results by name in failure messages.
namespace dictlink {
inline void PrintTo(SendResult r, std::ostream *os) {
    *os << sendResultName(r);
}
inline void PrintTo(QueryResult r, std::ostream *os) {
    *os << queryResultName(r);
}
} // namespace dictlink
