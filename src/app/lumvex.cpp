// lumvex [FOLDER | FILE...]: the reader.
#include "main.h"

#include "dictlink/runtime.h"
#include "platform/codepage.h"
#include "platform/fonts.h"
#include "uitext/uistrings.h"
#include "uitext/versiontext.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace {

void showException(const char *what) {
    QMessageBox::critical(nullptr, platform::toQString(UiString(kUiAppTitle)),
                          platform::toQString(what));
}

// An exception out of an event handler is shown and the event loop goes on, as the program's
// exception box did; Qt itself cannot carry an exception through its loop.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            showException(e.what());
        } catch (...) {
            showException("unknown exception");
        }
        return false;
    }
};

// SIGTERM, SIGINT and SIGHUP ask the reader to close as its close box would, so the session is
// saved; their default would end the process with nothing written. The handler may only do
// what is async-signal-safe, so it writes a byte into a pipe that the event loop watches.
int g_closeRequestPipe[2] = {-1, -1};

extern "C" void requestClose(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t n = ::write(g_closeRequestPipe[1], &byte, 1);
    errno = saved;
}

void installCloseSignals() {
    if (::pipe2(g_closeRequestPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = requestClose;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// Closes form once for the first request; later ones find the loop already on its way out.
void watchCloseRequests(QWidget &form) {
    if (g_closeRequestPipe[0] < 0) return;
    auto *notifier = new QSocketNotifier(g_closeRequestPipe[0], QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [notifier, &form] {
        char bytes[64];
        while (::read(g_closeRequestPipe[0], bytes, sizeof bytes) > 0) {
        }
        notifier->setEnabled(false);
        // Queued behind the start-up steps the window has posted to itself, so a request that
        // came while it was starting still finds the windows it reopens. The close saves;
        // quitting then also ends a modal box's loop, which would keep the program alive.
        QMetaObject::invokeMethod(
            &form,
            [&form] {
                form.close();
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    });
}

// Said before Qt starts, since without a display Qt aborts with a message about its plugins.
// Returns true when the program should stop with `status`.
bool handleTerminalArguments(int argc, char **argv, int &status) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(
            "Usage: lumvex [FOLDER | FILE...]\n\n"
            "  FOLDER       opens the collection whose catalog (toc.xml or toc.ini) is there\n"
            "  FILE...      opens the text files in reading windows\n"
            "  (nothing)    opens the collection and the windows of the last close\n\n"
            "  --help       this text\n  --version    the program's name and version\n");
        status = 0;
        return true;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n",
                    platform::ansiToUtf8(UiString(kUiAppTitle) + GetVersionText()).c_str());
        status = 0;
        return true;
    }
    const auto set = [](const char *name) {
        const char *v = std::getenv(name);
        return v && *v;
    };
    if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "lumvex: no display to open a window on (DISPLAY is not set); run it "
                             "from a desktop session, or as 'xvfb-run lumvex'\n");
        status = 1;
        return true;
    }
    return false;
}

// Qt warns on every start when there is no runtime folder (a root shell in a container, su);
// the dictionary link's own private folder is the one it would use anyway.
void ensureRuntimeDir() {
    if (std::getenv("XDG_RUNTIME_DIR")) return;
    std::string dir = dictlink::runtimeFolder();
    if (dir.empty()) return;
    dir.pop_back(); // the trailing '/'
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

} // namespace

int main(int argc, char **argv) {
    FillUiStrings();
    if (int status = 0; handleTerminalArguments(argc, argv, status)) return status;
    ensureRuntimeDir();
    TApplication app(argc, argv);
    platform::installFontSubstitutions();
    // Before the window exists: a request during its construction waits in the pipe.
    installCloseSignals();
    try {
        TMainFormOptions options;
        const QStringList args = QCoreApplication::arguments();
        for (qsizetype i = 1; i < args.size(); ++i)
            options.arguments.push_back(platform::fromQString(args[i]));
        TMainForm form(std::move(options));
        watchCloseRequests(form);
        form.show();
        QApplication::exec();
    } catch (const std::exception &e) {
        showException(e.what());
    } catch (...) {
        showException("unknown exception");
    }
    return 0;
}
