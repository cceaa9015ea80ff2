// The main window's view conveniences: the reading size in steps, the colour presets, full
// screen for the reading area, texts opening maximised, saving the active text as plain text
// or HTML, the catalogs opened last, and the active text's title and place in the status line.
#include "main.h"

#include "catalog/cataunt.h"
#include "docking/dockpanels.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "reader/frmrvunt.h"
#include "reader/readingsetup.h"
#include "readinglook.h"
#include "textview/docview.h"
#include "textview/dvexport.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace {

constexpr int kMinZoomSize = 6, kMaxZoomSize = 72;
// The windows tell of their own changes of place; the tick catches a change of the active
// window, which they do not tell of.
constexpr int kPlaceTickMs = 250;

// Colours as the settings keep them: 0x00BBGGRR.
constexpr int bgr(int r, int g, int b) {
    return b << 16 | g << 8 | r;
}

// A title as the name of a file to save it in: one name (no '/'), no control characters, not
// hidden (no leading dot), no blanks around it, and short. The bytes are bounded too: 80 Han
// characters already fill 240 bytes of UTF-8, and a name may have 255 with its extension.
constexpr qsizetype kMaxSaveNameChars = 100;
constexpr qsizetype kMaxSaveNameBytes = 240;

QString saveNameOfTitle(const QString &title) {
    QString name = title;
    for (QChar &c : name) {
        if (c == QLatin1Char('/'))
            c = QLatin1Char('_');
        else if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.')))
        name = name.mid(1).trimmed();
    auto fits = [](const QString &n) {
        return n.size() <= kMaxSaveNameChars && n.toUtf8().size() <= kMaxSaveNameBytes;
    };
    while (!fits(name)) {
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() ? 2 : 1);
        name = name.trimmed();
    }
    return name;
}

} // namespace

void TMainForm::BuildViewCommands() {
    auto make = [this](const char *name, const char *caption, const QList<QKeySequence> &keys) {
        auto *a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QLatin1String(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    Action_ZoomIn = make("Action_ZoomIn", "放大(&I)",
                         {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
    Action_ZoomOut = make("Action_ZoomOut", "缩小(&U)", {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    Action_ZoomReset =
        make("Action_ZoomReset", "原始大小(&Z)", {QKeySequence(Qt::CTRL | Qt::Key_Backspace)});
    Action_NightTheme = make("Action_NightTheme", "夜间配色(&N)", {});
    Action_SepiaTheme = make("Action_SepiaTheme", "护眼配色(&E)", {});
    Action_DefaultTheme = make("Action_DefaultTheme", "默认配色(&D)", {});
    Action_FullScreen = make("Action_FullScreen", "全屏(&L)", {QKeySequence(Qt::Key_F11)});
    Action_ReadingMaximized = make("Action_ReadingMaximized", "阅读窗口最大化打开(&M)", {});
    Action_SaveText = make("Action_SaveText", "另存为文本(&T)...", {});
    Action_SaveHtml = make("Action_SaveHtml", "另存为 HTML(&H)...", {});
    Action_FullScreen->setCheckable(true);
    Action_ReadingMaximized->setCheckable(true);
    connect(Action_ZoomIn, &QAction::triggered, this, [this] { ZoomReading(1); });
    connect(Action_ZoomOut, &QAction::triggered, this, [this] { ZoomReading(-1); });
    connect(Action_ZoomReset, &QAction::triggered, this, [this] { ResetZoom(); });
    connect(Action_NightTheme, &QAction::triggered, this,
            [this] { ApplyTheme(bgr(200, 200, 190), bgr(30, 32, 36)); });
    connect(Action_SepiaTheme, &QAction::triggered, this,
            [this] { ApplyTheme(bgr(91, 70, 54), bgr(244, 236, 216)); });
    // Back to the colours of a first start, which otherwise only the dialogs could set again.
    connect(Action_DefaultTheme, &QAction::triggered, this,
            [this] { ApplyTheme(FontSetting::DefaultFontColor, FontSetting::DefaultBkColor); });
    connect(Action_FullScreen, &QAction::triggered, this, [this] { ToggleFullScreen(); });
    connect(Action_ReadingMaximized, &QAction::toggled, this, [this](bool on) {
        if (!FConfig || (FConfig->ReadingMaximized != 0) == on) return;
        FConfig->ReadingMaximized = on ? 1 : 0;
        FConfig->Save();
    });
    for (const bool html : {false, true})
        connect(html ? Action_SaveHtml : Action_SaveText, &QAction::triggered, this, [this, html] {
            FReadingWindow *w = ActiveReadingWindow();
            if (!w || !RunSaveDialog) return;
            const std::string path = RunSaveDialog(SuggestedSavePath(*w, html), html);
            if (!path.empty() && SaveActiveAs(path, html))
                m_lastSaveFolder =
                    QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
        });
    RunSaveDialog = [this](const std::string &suggested, bool html) {
        return QFileDialog::getSaveFileName(
                   this, QString(), QString::fromStdString(suggested),
                   html ? QStringLiteral("HTML (*.html *.htm)") : QStringLiteral("Text (*.txt)"))
            .toStdString();
    };

    Menu_View->addSeparator();
    Menu_View->addAction(Action_ZoomIn);
    Menu_View->addAction(Action_ZoomOut);
    Menu_View->addAction(Action_ZoomReset);
    Menu_View->addSeparator();
    Menu_View->addAction(Action_NightTheme);
    Menu_View->addAction(Action_SepiaTheme);
    Menu_View->addAction(Action_DefaultTheme);
    Menu_View->addSeparator();
    Menu_View->addAction(Action_FullScreen);
    Menu_Window->addSeparator();
    Menu_Window->addAction(Action_ReadingMaximized);

    // File: the recent catalogs after Open, saving the active text before Print.
    Menu_Recent = new QMenu(QStringLiteral("最近的文集(&R)"), Menu_File);
    Menu_Recent->setObjectName(QStringLiteral("Menu_Recent"));
    Menu_File->insertMenu(Menu_File->actions().value(1), Menu_Recent);
    connect(Menu_Recent, &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });
    QAction *print = Action_Print;
    Menu_File->insertAction(print, Action_SaveText);
    Menu_File->insertAction(print, Action_SaveHtml);
    Menu_File->insertSeparator(print);

    LbReadingPlace = new QLabel(this);
    LbReadingPlace->setObjectName(QStringLiteral("LbReadingPlace"));
    statusBar()->addPermanentWidget(LbReadingPlace);
    auto *tick = new QTimer(this);
    tick->setInterval(kPlaceTickMs);
    connect(tick, &QTimer::timeout, this, [this] { UpdateReadingPlace(); });
    tick->start();
}

void TMainForm::FillRecentMenu() {
    Menu_Recent->clear();
    if (!FConfig) return;
    int n = 0;
    for (const std::string &dir : FConfig->RecentTocs) {
        ++n;
        QAction *a = Menu_Recent->addAction(
            QStringLiteral("&%1 ").arg(n % 10) + platform::toQString(dir));
        connect(a, &QAction::triggered, this, [this, dir] { OpenCatalog(dir); });
    }
    Menu_Recent->setEnabled(true);
    if (n == 0) Menu_Recent->addAction(QStringLiteral("(无)"))->setEnabled(false);
}

void TMainForm::ZoomReading(int step) {
    FontSetting &f = FConfig->MainFont;
    const int size = std::clamp(f.FontSize + step, kMinZoomSize, kMaxZoomSize);
    if (size == f.FontSize) return;
    f.FontSize = size;
    FConfig->Save();
    ApplyFontsAndBackground();
}

void TMainForm::ResetZoom() {
    if (m_zoomBase <= 0 || m_zoomBase == FConfig->MainFont.FontSize) return;
    ZoomReading(m_zoomBase - FConfig->MainFont.FontSize);
}

void TMainForm::ApplyTheme(int fontColor, int bkColor) {
    FontSetting &f = FConfig->MainFont;
    f.FontColor = fontColor;
    f.BkColor = bkColor;
    f.BkType = 0; // a solid background: a picture would cover the colour
    FConfig->Save();
    ApplyFontsAndBackground();
}

std::string TMainForm::SuggestedSavePath(const FReadingWindow &window, bool html) const {
    // A text without a title has its path for a caption.
    const std::string caption = window.Caption();
    QString name =
        caption == window.FileName() ? QString() : saveNameOfTitle(platform::toQString(caption));
    if (name.isEmpty()) {
        name = platform::toQString(platform::fileNameOf(window.FileName()));
        if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot > 0) name.truncate(dot);
    }
    const QString folder =
        m_lastSaveFolder.empty() ? QDir::homePath() : QString::fromStdString(m_lastSaveFolder);
    return QDir(folder)
        .filePath(name + (html ? QStringLiteral(".html") : QStringLiteral(".txt")))
        .toStdString();
}

void TMainForm::keyPressEvent(QKeyEvent *event) {
    // Only an Esc that nothing inside took reaches the window: the find bar, a menu or a dialog
    // closes first.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isFullScreen()) {
        ToggleFullScreen();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TMainForm::ToggleFullScreen() {
    if (isFullScreen()) {
        for (QWidget *w : m_hiddenForFullScreen)
            w->show();
        m_hiddenForFullScreen.clear();
        showNormal();
        if (FConfig && FConfig->LastMainWinState != 0) showMaximized();
        Action_FullScreen->setChecked(false);
        return;
    }
    // The reading area alone: the bars, the tab strip and the dock panels step aside.
    m_hiddenForFullScreen.clear();
    QList<QWidget *> bars = {menuBar(), statusBar(), PageControl1, m_dockSite->LeftDockPanel,
                             m_dockSite->RightDockPanel, m_dockSite->TopDockPanel,
                             m_dockSite->BottomDockPanel};
    for (QToolBar *bar : findChildren<QToolBar *>(Qt::FindDirectChildrenOnly))
        bars.append(bar);
    for (QWidget *w : bars)
        if (w && w->isVisible()) {
            m_hiddenForFullScreen.push_back(w);
            w->hide();
        }
    if (FConfig) FConfig->LastMainWinState = isMaximized() ? 1 : 0;
    showFullScreen();
    Action_FullScreen->setChecked(true);
}

bool TMainForm::SaveActiveAs(const std::string &fileName, bool html) {
    FReadingWindow *active = ActiveReadingWindow();
    auto *w = active ? qobject_cast<TFrmRv *>(active->Widget()) : nullptr;
    if (!w) return false;
    // Written under a scratch name beside the target and renamed onto it, as the tool does, so
    // a failed save leaves an old file as it was; the pictures of HTML go beside it.
    platform::ScratchOutput scratch(fileName);
    if (!scratch.status().ok) {
        ReadingWindowMessage(w, scratch.status().error);
        return false;
    }
    const QPalette palette = QGuiApplication::palette();
    textview::TDVExportSource source = textview::TDVExportSource::Of(
        w->DocView1->Document(), w->DocView1->ViewState(), &palette);
    const std::string collection = CollectionFolderOf(w->FFileName);
    const std::vector<std::string> &links = w->FLinks;
    source.OnURLNeeded = [&](textview::TDocView *, int id, std::string &url) {
        const long long n = static_cast<long long>(id) - source.FirstJumpNo;
        if (n >= 0 && n < static_cast<long long>(links.size()))
            url = textview::CollectionLinkHref(fileName, collection, links[static_cast<size_t>(n)]);
    };
    textview::TDVExporter exporter(source);
    const std::string out = platform::ansiFromNative(scratch.path());
    const bool ok = html ? exporter.SaveHTML(out, w->Caption(), std::string(), 0)
                         : exporter.SaveText(out, 0);
    if (!ok || !scratch.commit().ok) {
        ReadingWindowMessage(w, "cannot write " + platform::utf8ToAnsi(fileName));
        return false;
    }
    return true;
}

void TMainForm::UpdateReadingPlace() {
    FReadingWindow *w = ActiveReadingWindow();
    QString text;
    if (auto *rv = w ? qobject_cast<TFrmRv *>(w->Widget()) : nullptr) {
        const TReadingPlace place = rv->ReadingPlace();
        text = platform::toQString(w->Caption()) + QStringLiteral("   %1%   行 %2 / %3")
                                                       .arg(place.Percent)
                                                       .arg(place.Line)
                                                       .arg(place.Lines);
    }
    if (LbReadingPlace->text() != text) LbReadingPlace->setText(text);
}
