// lumvex [FOLDER | FILE...]: the reader.
#include "main.h"
#include "platform/codepage.h"
#include "platform/fonts.h"
#include "uitext/uistrings.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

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

} // namespace

int main(int argc, char **argv) {
    FillUiStrings();
    TApplication app(argc, argv);
    platform::installFontSubstitutions();
    try {
        TMainFormOptions options;
        const QStringList args = QCoreApplication::arguments();
        for (qsizetype i = 1; i < args.size(); ++i)
            options.arguments.push_back(platform::fromQString(args[i]));
        TMainForm form(std::move(options));
        form.show();
        QApplication::exec();
    } catch (const std::exception &e) {
        showException(e.what());
    } catch (...) {
        showException("unknown exception");
    }
    return 0;
}
