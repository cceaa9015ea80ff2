#pragma once
// A dictionary program of the desktop, for when no companion dictionary is registered.
//
// Two programs take a word on their command line: goldendict, which shows it in its own window,
// and sdcv, which prints its answer to standard output for us to show. goldendict is preferred.
// The word always travels as one argument of an argument vector, never through a shell.

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <string>

class QProcess;
class QTimer;

namespace dictlink {

class TDictFallback : public QObject {
    Q_OBJECT

public:
    enum class Program { None, GoldenDict, Sdcv };

    explicit TDictFallback(QObject *parent = nullptr);
    ~TDictFallback() override;

    // Looks the programs up on PATH, goldendict first; true when one was found.
    bool Find();
    Program program() const { return m_program; }
    // Absolute path of the program found; empty with none.
    const QString &executable() const { return m_executable; }
    // The argument vector the program gets for word (Unicode).
    QStringList Arguments(const QString &word) const;
    static QStringList Arguments(Program program, const QString &word);

    // Hands word (CP936; references become their characters) to the program found. goldendict
    // is started detached; sdcv runs in the background and its answer comes as Answered. A
    // lookup still running is dropped for the new one. False when nothing could be started.
    bool Query(const std::string &word);

    // After this long a running sdcv is killed and what it printed so far is the answer.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    bool isRunning() const { return m_process != nullptr; }

signals:
    // The answer of sdcv (its standard output, UTF-8) for word.
    void Answered(const QString &word, const QString &text);

private:
    void finish();
    void dropRunning();

    Program m_program = Program::None;
    QString m_executable;
    std::chrono::milliseconds m_timeout{10000};
    QProcess *m_process = nullptr;
    QTimer *m_timer = nullptr;
    QString m_word;
    QByteArray m_output;
};

} // namespace dictlink
