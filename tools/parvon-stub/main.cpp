// parvon-stub: a small stand-in for the companion dictionary program.
//
//   parvon-stub --install [--log FILE] [--version-number N]
//       registers this executable and a version that offers the hand-off; --log is remembered
//       so that instances the reader starts record to FILE as well
//   parvon-stub [--log FILE] [[--] WORD]
//       runs: publishes its handle (its process id) in the block "Parvon_ShareName", listens for
//       words, shows each in its window and raises it, and appends one line per event to FILE;
//       after "--" the argument is the word even when it starts with '-'
//
// Log lines are tab-separated, byte fields in lower-case hex:
//   start PID | arg PID HEX | ready PID | message PID SENDER DWDATA CBDATA HEX |
//   refused PID REASON | exit PID
//
// When PARVON_STUB_GATE names a file, the stub publishes itself only once that file exists, so
// a test can hold an instance in the state "started but not yet reachable".

#include "dictlink/copydata.h"
#include "dictlink/dictlink.h"
#include "dictlink/sharemem.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace dictlink;

// A version that offers the hand-off: 4.0 in the dictionary's numbering.
constexpr int kStubVersion = 0x40000;
constexpr const char *kStubName = "parvon-stub";
constexpr const char *kStubRelease = "1.0";
// A connection that does not finish its message in this time is dropped.
constexpr int kConnectionTimeoutMs = 5000;

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const int saved = errno;
    const char b = 1;
    (void)!::write(g_signalPipe[1], &b, 1);
    errno = saved;
}

std::string hex(std::string_view bytes) {
    std::string out;
    platform::appendHex(out, bytes, platform::EHexCase::Lower);
    return out;
}

// Appends whole lines with one write each, so instances sharing a log never interleave a line.
class Log {
public:
    explicit Log(const std::string &nativePath) {
        if (!nativePath.empty())
            m_fd = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    ~Log() {
        if (m_fd >= 0) ::close(m_fd);
    }
    void line(const std::string &text) {
        if (m_fd < 0) return;
        const std::string l = text + "\n";
        (void)!::write(m_fd, l.data(), l.size());
    }

private:
    int m_fd = -1;
};

struct Options {
    bool install = false, help = false, version = false;
    std::string log; // native
    std::optional<int> versionNumber;
    std::optional<std::string> word; // CP936
    std::string error;
};

std::string wordFrom(const char *arg) {
    return platform::fromQString(QString::fromLocal8Bit(arg));
}

Options parse(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char *name) -> std::string {
            if (i + 1 >= argc) {
                o.error = std::string(name) + " needs a value";
                return {};
            }
            return argv[++i];
        };
        if (a == "--install") {
            o.install = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--log") {
            o.log = value("--log");
        } else if (a == "--version-number") {
            const std::string v = value("--version-number");
            char *end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || n < 0 || n > 0x7FFFFFFF)
                o.error = "--version-number needs a number";
            else
                o.versionNumber = static_cast<int>(n);
        } else if (a == "--") {
            // The rest is the word however it looks: the reader ends the options before a word
            // that starts with '-'.
            while (++i < argc && o.error.empty()) {
                if (o.word) o.error = "more than one word given";
                o.word = wordFrom(argv[i]);
            }
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            o.error = "unknown option " + a;
        } else if (!o.word) {
            // Whatever is not an option is the word, as the reader passes it: one argument.
            o.word = wordFrom(a.c_str());
        } else {
            o.error = "more than one word given";
        }
    }
    return o;
}

void usage(FILE *to) {
    std::fprintf(to, "usage: parvon-stub --install [--log FILE] [--version-number N]\n"
                     "       parvon-stub [--log FILE] [[--] WORD]\n"
                     "A substitute dictionary program: it receives words from the reader and\n"
                     "records each in its window and, with --log, in FILE.\n");
}

int install(const Options &o) {
    platform::RegistryKey key;
    if (!key.open(kDictionaryKey, true)) {
        std::fprintf(stderr, "parvon-stub: no folder for the registry file\n");
        return 1;
    }
    key.writeString("ExeFile", platform::programPath());
    key.writeInteger("Version", o.versionNumber.value_or(kStubVersion));
    if (!o.log.empty())
        key.writeString(
            "LogFile",
            platform::ansiFromNative(
                QFileInfo(QString::fromStdString(o.log)).absoluteFilePath().toStdString()));
    if (!key.close()) {
        std::fprintf(stderr, "parvon-stub: cannot write %s\n",
                     platform::nativeName(platform::RegistryKey::hiveFile()).c_str());
        return 1;
    }
    return 0;
}

std::string logFileFromRegistry() {
    platform::RegistryKey key;
    if (!key.open(kDictionaryKey, false)) return {};
    const std::string ansi = key.readString("LogFile").value_or(std::string());
    return ansi.empty() ? std::string() : platform::nativeName(ansi);
}

class Stub {
public:
    Stub(Log &log) : m_log(log), m_pid(static_cast<uint32_t>(::getpid())) {
        m_window.setObjectName("parvonStub");
        m_window.setWindowTitle(QStringLiteral("Parvon (%1)").arg(m_pid));
        auto *layout = new QVBoxLayout(&m_window);
        auto *label = new QLabel(QStringLiteral("Words received:"), &m_window);
        m_words = new QListWidget(&m_window);
        m_words->setObjectName("words");
        layout->addWidget(label);
        layout->addWidget(m_words);
        m_window.resize(320, 240);
    }
    ~Stub() { unpublish(); }

    void show() { m_window.show(); }

    void showWord(const std::string &word) {
        m_words->addItem(platform::toQString(word));
        m_words->scrollToBottom();
        m_window.show();
        m_window.raise();
        m_window.activateWindow();
    }

    bool publish() {
        m_listener = listenForCopyData(m_pid);
        if (m_listener.fd < 0) {
            std::fprintf(stderr, "parvon-stub: cannot listen in the runtime folder\n");
            return false;
        }
        m_accept = std::make_unique<QSocketNotifier>(m_listener.fd, QSocketNotifier::Read);
        QObject::connect(m_accept.get(), &QSocketNotifier::activated, [this] { acceptAll(); });

        // Listening comes first, so a reader never finds a handle that does not answer yet.
        m_block.ShareMemName = kDictionaryShareName;
        m_block.ShareMemSize = 4;
        m_block.AccessMode = AM_RDWR;
        // An instance that is already running, or one that died without cleaning up, leaves a
        // block behind; we take it over.
        const unsigned char h[4] = {
            static_cast<unsigned char>(m_pid), static_cast<unsigned char>(m_pid >> 8),
            static_cast<unsigned char>(m_pid >> 16), static_cast<unsigned char>(m_pid >> 24)};
        if (m_block.CreateShareMem(0) != TShareMem::Ok || m_block.OpenShareMem() != TShareMem::Ok ||
            !m_block.Write(h, 0, 4)) {
            std::fprintf(stderr, "parvon-stub: cannot publish the block (code %d)\n",
                         m_block.FErrorCode);
            return false;
        }
        m_published = true;
        m_log.line("ready\t" + std::to_string(m_pid));
        return true;
    }

    void unpublish() {
        if (m_published) {
            // A later instance may have taken the block over; its handle stays published.
            unsigned char h[4] = {0, 0, 0, 0};
            if (m_block.Read(h, 0, 4)) {
                const uint32_t held = static_cast<uint32_t>(h[0]) | h[1] << 8 | h[2] << 16 |
                                      static_cast<uint32_t>(h[3]) << 24;
                if (held == m_pid) {
                    const unsigned char zero[4] = {0, 0, 0, 0};
                    m_block.Write(zero, 0, 4);
                    TShareMem::DeleteShareMem(kDictionaryShareName);
                }
            }
            m_block.CloseShareMem();
            m_published = false;
        }
        m_connections.clear();
        m_accept.reset();
        closeListener(m_listener);
    }

private:
    struct Connection {
        int fd = -1;
        CopyDataReader reader;
        std::unique_ptr<QSocketNotifier> notifier;
        std::unique_ptr<QTimer> timer;
        ~Connection() {
            notifier.reset();
            if (fd >= 0) ::close(fd);
        }
    };

    void acceptAll() {
        for (;;) {
            bool otherUser = false;
            const int fd = acceptPeer(m_listener.fd, &otherUser);
            if (otherUser) {
                m_log.line("refused\t" + std::to_string(m_pid) + "\tother user");
                continue;
            }
            if (fd < 0) return;
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(c->notifier.get(), &QSocketNotifier::activated,
                             [this, fd] { readFrom(fd); });
            c->timer = std::make_unique<QTimer>();
            c->timer->setSingleShot(true);
            QObject::connect(c->timer.get(), &QTimer::timeout, [this, fd] { drop(fd, "timeout"); });
            c->timer->start(kConnectionTimeoutMs);
            m_connections[fd] = std::move(c);
        }
    }

    void drop(int fd, const char *reason) {
        if (reason) m_log.line("refused\t" + std::to_string(m_pid) + "\t" + reason);
        auto it = m_connections.find(fd);
        if (it == m_connections.end()) return;
        // Called from the connection's own notifier or timer: they are deleted once it returns.
        Connection *c = it->second.release();
        m_connections.erase(it);
        c->notifier->setEnabled(false);
        c->timer->stop();
        QTimer::singleShot(0, [c] { delete c; });
    }

    void readFrom(int fd) {
        auto it = m_connections.find(fd);
        if (it == m_connections.end()) return;
        Connection &c = *it->second;
        char buf[512];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0) {
                if (c.reader.feed(buf, static_cast<size_t>(n)) != CopyDataReader::NeedMore) break;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
            drop(fd, c.reader.state() == CopyDataReader::NeedMore ? "incomplete" : nullptr);
            return;
        }
        if (c.reader.state() == CopyDataReader::Bad) {
            drop(fd, "bad message");
            return;
        }
        const CopyData &m = c.reader.message();
        m_log.line("message\t" + std::to_string(m_pid) + "\t" + std::to_string(m.sender) + "\t" +
                   std::to_string(m.dwData) + "\t" + std::to_string(m.bytes.size()) + "\t" +
                   hex(m.bytes));
        showWord(m.bytes);
        replyCopyData(fd);
        drop(fd, nullptr);
    }

    Log &m_log;
    uint32_t m_pid;
    QWidget m_window;
    QListWidget *m_words = nullptr;
    Listener m_listener;
    std::unique_ptr<QSocketNotifier> m_accept;
    TShareMem m_block;
    bool m_published = false;
    std::map<int, std::unique_ptr<Connection>> m_connections;
};

} // namespace

int main(int argc, char **argv) {
    const Options o = parse(argc, argv);
    if (!o.error.empty()) {
        std::fprintf(stderr, "parvon-stub: %s\n", o.error.c_str());
        usage(stderr);
        return 2;
    }
    if (o.help) {
        usage(stdout);
        return 0;
    }
    if (o.version) {
        std::printf("%s %s (version number %d)\n", kStubName, kStubRelease, kStubVersion);
        return 0;
    }
    if (o.install) return install(o);

    // The signal handlers only write to this pipe; the event loop reads it and quits, so the
    // block and the socket are removed on SIGTERM as on a normal close.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
        return 1;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QApplication app(argc, argv);
    Log log(o.log.empty() ? logFileFromRegistry() : o.log);
    const std::string pid = std::to_string(::getpid());
    log.line("start\t" + pid);

    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [] {
        char b[16];
        while (::read(g_signalPipe[0], b, sizeof b) > 0) {
        }
        QCoreApplication::quit();
    });

    int status = 0;
    {
        Stub stub(log);
        stub.show();
        if (o.word) {
            log.line("arg\t" + pid + "\t" + hex(*o.word));
            stub.showWord(*o.word);
        }
        const char *gate = std::getenv("PARVON_STUB_GATE");
        QTimer gateTimer;
        if (gate && *gate) {
            const QString gatePath = QString::fromLocal8Bit(gate);
            QObject::connect(&gateTimer, &QTimer::timeout, [&gateTimer, &stub, gatePath] {
                if (!QFileInfo::exists(gatePath)) return;
                gateTimer.stop();
                if (!stub.publish()) QCoreApplication::exit(1);
            });
            gateTimer.start(20);
        } else if (!stub.publish()) {
            status = 1;
        }
        if (status == 0) status = app.exec();
    }
    log.line("exit\t" + pid);
    return status;
}
