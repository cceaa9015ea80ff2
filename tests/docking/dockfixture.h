#pragma once
// A small main window around a dock site, with two dockable windows standing in for the
// catalog and search windows, on the offscreen platform.

#include "docking/conjoinhost.h"
#include "docking/dockfrmunt.h"
#include "docking/dockpanels.h"
#include "docking/tabhostunt.h"

#include <QBoxLayout>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// Counts the closes of docked windows that reach the site; the site handles them all the same.
class FPanelClosedCounter : public QObject {
public:
    int Count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (static_cast<int>(event->type()) == UM_DOCKPANELCLOSED) ++Count;
        return false;
    }
};

// A main window that is nothing but its dock site.
class FTestMainWindow : public QWidget {
public:
    FTestMainWindow() {
        setObjectName(QStringLiteral("MainWindow"));
        auto *fill = new QVBoxLayout(this);
        fill->setContentsMargins(0, 0, 0, 0);
        auto *mdi = new QWidget;
        mdi->setObjectName(QStringLiteral("MdiArea"));
        Site = new TDockSite(mdi, this);
        Site->installEventFilter(&PanelClosed);
        fill->addWidget(Site);
    }
    TDockSite *Site;
    FPanelClosedCounter PanelClosed;
};

class DockFixture : public ::testing::Test {
protected:
    void SetUp() override {
        main = std::make_unique<FTestMainWindow>();
        main->setGeometry(100, 100, 800, 600);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        toc = makeForm("Catalog", QRect(300, 200, 200, 300));
        search = makeForm("Search", QRect(600, 250, 260, 180));
    }
    void TearDown() override {
        // Hosts are the main window's children and go with it, as do the windows.
        main.reset();
    }

    TDockableForm *makeForm(const char *title, const QRect &geometry) {
        auto *f = new TDockableForm(main.get());
        f->setObjectName(QLatin1String(title));
        f->setWindowTitle(QLatin1String(title));
        f->setGeometry(geometry);
        return f;
    }
    void showFloating(TDockableForm *f) {
        f->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    }

    template <typename Host> QList<Host *> hosts() const {
        return main->findChildren<Host *>(QString(), Qt::FindDirectChildrenOnly);
    }
    // The centre of a rectangle of w's client area, on screen.
    static QPoint onScreen(const QWidget *w, QPoint local) { return w->mapToGlobal(local); }

    std::unique_ptr<FTestMainWindow> main;
    TDockableForm *toc = nullptr;
    TDockableForm *search = nullptr;
};
