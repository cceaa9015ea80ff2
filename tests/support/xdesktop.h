#pragma once
// An X server of its own on a free display with a window manager running on it, for tests whose
// fault shows only where a real window manager frames and places the windows.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTest>

#include <string>

namespace testsupport {

class XDesktop {
public:
    // False, with why set, when Xvfb or the window manager is missing or does not come up.
    bool start(std::string &why) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString wm = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty() || wm.isEmpty()) {
            why = "Xvfb or openbox is not installed (scripts/deps.sh installs both)";
            return false;
        }
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        if (!m_server.waitForStarted(10000)) {
            why = "Xvfb did not start";
            return false;
        }
        QByteArray out;
        if (!QTest::qWaitFor(
                [&] {
                    out += m_server.readAllStandardOutput();
                    return out.contains('\n') || m_server.state() != QProcess::Running;
                },
                20000) ||
            !out.contains('\n')) {
            why = "Xvfb named no display";
            return false;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        // The manager runs its start-up command once it manages the screen: that line says so.
        m_wm.setProcessEnvironment(environment());
        m_wm.start(wm, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                        QStringLiteral("echo managing")});
        QByteArray said;
        if (!QTest::qWaitFor(
                [&] {
                    said += m_wm.readAllStandardOutput();
                    return said.contains("managing") || m_wm.state() == QProcess::NotRunning;
                },
                20000) ||
            !said.contains("managing")) {
            why = "the window manager did not start";
            return false;
        }
        return true;
    }
    ~XDesktop() {
        for (QProcess *p : {&m_wm, &m_server}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(10000)) p->kill();
            p->waitForFinished(5000);
        }
    }
    // The system environment pointed at this display, with the X platform plugin.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

private:
    QProcess m_server, m_wm;
    QString m_display;
};

} // namespace testsupport
