#include "dictfallback.h"

#include "platform/codepage.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace dictlink {

namespace {

// A dictionary that answers without end (or a stuck one) must not fill our memory.
constexpr qsizetype kMaxAnswerBytes = 1 << 20;

} // namespace

TDictFallback::TDictFallback(QObject *parent) : QObject(parent) {}

TDictFallback::~TDictFallback() {
    dropRunning();
}

bool TDictFallback::Find() {
    m_program = Program::None;
    m_executable.clear();
    if (QString path = QStandardPaths::findExecutable(QStringLiteral("goldendict"));
        !path.isEmpty()) {
        m_program = Program::GoldenDict;
        m_executable = path;
    } else if (path = QStandardPaths::findExecutable(QStringLiteral("sdcv")); !path.isEmpty()) {
        m_program = Program::Sdcv;
        m_executable = path;
    }
    return m_program != Program::None;
}

QStringList TDictFallback::Arguments(const QString &word) const {
    return Arguments(m_program, word);
}

QStringList TDictFallback::Arguments(Program program, const QString &word) {
    switch (program) {
    case Program::GoldenDict:
        // goldendict documents no end of its options, so a selected "--group-name=x" would
        // change what it does instead of being looked up. It folds whitespace away when it looks
        // a word up: a blank in front keeps the word from reading as an option and finds what
        // the word finds.
        if (word.startsWith(u'-')) return {QLatin1Char(' ') + word};
        return {word};
    case Program::Sdcv:
        // Non-interactive, UTF-8 both ways whatever the locale; "--" ends the options (sdcv
        // parses them with GLib's option parser), so a word starting with '-' stays a word.
        // Before such a word GLib leaves the "--" among the words, and sdcv answers for it too,
        // first; every other form would change what sdcv looks up.
        return {QStringLiteral("-n"), QStringLiteral("--utf8-output"),
                QStringLiteral("--utf8-input"), QStringLiteral("--"), word};
    case Program::None:
        break;
    }
    return {};
}

bool TDictFallback::Query(const std::string &word) {
    if (m_program == Program::None) return false;
    const QString text = platform::toUnicodeText(word);
    if (m_program == Program::GoldenDict)
        return QProcess::startDetached(m_executable, Arguments(text));

    dropRunning();
    m_word = text;
    m_output.clear();
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // Its complaints are not an answer; nothing of ours reads them.
    m_process->setStandardErrorFile(QProcess::nullDevice());
    QProcess *process = m_process;
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        const QByteArray bytes = process->readAllStandardOutput();
        if (m_output.size() < kMaxAnswerBytes)
            m_output += bytes.left(kMaxAnswerBytes - m_output.size());
    });
    connect(process, &QProcess::finished, this, [this, process] {
        if (process == m_process) finish();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        // A program that never started sends no finished; one that did reports there.
        if (e == QProcess::FailedToStart && process == m_process) dropRunning();
    });
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_process) m_process->kill(); // finished follows and answers with what came
    });
    m_process->start(m_executable, Arguments(text));
    if (!m_process) return false; // failed to start, already dropped
    // A dictionary that asks for input gets none rather than waiting for it.
    m_process->closeWriteChannel();
    m_timer->start(m_timeout);
    return true;
}

void TDictFallback::finish() {
    m_output += m_process->readAllStandardOutput().left(kMaxAnswerBytes - m_output.size());
    const QString word = m_word;
    const QString text = QString::fromUtf8(m_output);
    dropRunning();
    emit Answered(word, text);
}

void TDictFallback::dropRunning() {
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    if (!m_process) return;
    QProcess *process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
    process->deleteLater();
}

} // namespace dictlink
