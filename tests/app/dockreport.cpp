// lumvex-dockreport [FOLDER | FILE...]: the reader's main window, as the program shows it, telling
// on standard output where the catalog window sits whenever that changes, and where its caption
// and the right dock panel are on screen. The X tests drive it with real input events and read
// the report, since a docked window has no window of its own for the X tools to find.
#include "app/main.h"

#include "catalog/cataunt.h"
#include "docking/dockpanels.h"
#include "platform/codepage.h"
#include "platform/fonts.h"
#include "uitext/uistrings.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

class TDockReporter : public QObject {
public:
    explicit TDockReporter(TMainForm &form) : QObject(&form), m_form(form) {
        form.installEventFilter(this);
        // Places move without an event of the catalog window's own (a tool bar laid out above
        // the dock site), so the report is looked at a few times a second and printed when it
        // changed.
        m_poll.setInterval(50);
        connect(&m_poll, &QTimer::timeout, this, &TDockReporter::report);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // From the first paint on: the window is laid out by then.
        if (event->type() == QEvent::Paint && !m_poll.isActive()) m_poll.start();
        return false;
    }

private:
    static const char *edgeName(dockrules::TPanelEdge edge) {
        switch (edge) {
        case dockrules::TPanelEdge::Left:
            return "left";
        case dockrules::TPanelEdge::Right:
            return "right";
        case dockrules::TPanelEdge::Top:
            return "top";
        case dockrules::TPanelEdge::Bottom:
            return "bottom";
        }
        return "";
    }
    static std::string rect(const char *name, const QWidget *w) {
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        return std::string(" ") + name + " " + std::to_string(at.x()) + " " +
               std::to_string(at.y()) + " " + std::to_string(w->width()) + " " +
               std::to_string(w->height());
    }
    void report() {
        FTocTree *toc = m_form.TocWindow();
        if (!toc) return;
        std::string place = "floating";
        if (auto *panel = dynamic_cast<TDockPanel *>(toc->HostDockSite()))
            place = std::string("panel-") + edgeName(panel->Edge());
        else if (toc->Place() == dockrules::TDockPlace::ConjoinHost)
            place = "conjoin-host";
        else if (toc->Place() == dockrules::TDockPlace::TabHost)
            place = "tab-host";
        const std::string line = "dock: catalog " + place +
                                 (toc->Visible() ? " shown" : " hidden") +
                                 rect("caption", toc->CaptionBar()) +
                                 rect("right-panel", m_form.DockSite()->RightDockPanel);
        if (line == m_last) return;
        m_last = line;
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    TMainForm &m_form;
    QTimer m_poll;
    std::string m_last;
};

} // namespace

int main(int argc, char **argv) {
    FillUiStrings();
    QApplication app(argc, argv);
    platform::installFontSubstitutions();
    TMainFormOptions options;
    // Where the program itself stands, so the window finds the same ini file and collection.
    options.exePath = LUMVEX_BIN_DIR "/lumvex";
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i)
        options.arguments.push_back(platform::fromQString(args[i]));
    TMainForm form(std::move(options));
    form.show();
    new TDockReporter(form);
    return QApplication::exec();
}
