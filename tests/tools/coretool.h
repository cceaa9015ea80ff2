#pragma once
// Running lumvex-tool from the tests of its catalog, decode and tokens commands.

#include "support/testsupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <string>
#include <vector>

namespace coretool {

struct ToolResult {
    int status = -1;
    std::string out, err;
};

// The tool keeps its catalog cache in a folder of the test run's own, never the user's.
inline QString toolCacheHome() {
    static QTemporaryDir dir;
    return dir.path();
}

inline ToolResult runTool(const QStringList &args, const QString &workDir = {},
                          const QString &cacheHome = toolCacheHome()) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", cacheHome);
    p.setProcessEnvironment(env);
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    // As the effective user, who may be the unprivileged one of a test.
    testsupport::startProgram(p, LUMVEX_BIN_DIR "/lumvex-tool", args);
    p.waitForFinished(60000);
    const QByteArray out = p.readAllStandardOutput(), err = p.readAllStandardError();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            std::string(out.constData(), static_cast<size_t>(out.size())),
            std::string(err.constData(), static_cast<size_t>(err.size()))};
}

// Starts the tool with its address space limited to bytes (0: as it is), as ulimit -v would.
inline void startWithAddressSpace(QProcess &p, const QStringList &args, rlim_t bytes) {
    p.setChildProcessModifier([bytes] {
        if (bytes == 0) return;
        const rlimit limit{bytes, bytes};
        (void)::setrlimit(RLIMIT_AS, &limit);
    });
    p.start(LUMVEX_BIN_DIR "/lumvex-tool", args);
}

inline ToolResult runWithAddressSpace(const QStringList &args, rlim_t bytes) {
    QProcess p;
    startWithAddressSpace(p, args, bytes);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

inline std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        out.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// The lines where two outputs differ, for a readable failure.
inline std::string difference(const std::string &got, const std::string &want) {
    const auto g = lines(got), w = lines(want);
    std::string d;
    for (size_t i = 0; i < std::max(g.size(), w.size()); ++i) {
        const std::string a = i < g.size() ? g[i] : "<none>", b = i < w.size() ? w[i] : "<none>";
        if (a != b)
            d += "line " + std::to_string(i + 1) + ":\n  got:  " + a + "\n  want: " + b + "\n";
    }
    return d;
}

inline QString q(const std::string &utf8) {
    return QString::fromStdString(utf8);
}

} // namespace coretool
