// The main window's menus: the main menu, the catalog tree's popup, their captions from the
// interface texts, and their flat look.
#include "main.h"

#include "bookmarks.h"
#include "main_parts.h"
#include "platform/codepage.h"
#include "uitext/uistrings.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSlider>
#include <QStyleOptionMenuItem>
#include <QToolBar>

namespace {

// The bookmark menu's caption is its own, not one of the numbered interface texts.
constexpr char kBookmarkMenu[] = "书签(&BookMark)";

QString ui(int n) {
    return platform::toQString(UiString(n));
}

// The caption stays empty here, as for the top menus; ApplyUiStrings fills it in.
QMenu *subMenu(QMenu *parent, const char *name) {
    QMenu *m = parent->addMenu(QString());
    m->setObjectName(QLatin1String(name));
    return m;
}

} // namespace

// The actions, including both bookmark arrays, must exist before this runs, since the menus only
// refer to them. InstallMenuStyle and ApplyUiStrings use the menu pointers set here and so have to
// come later.
void TMainForm::BuildMenus() {
    auto top = [this](const char *name) {
        QMenu *m = menuBar()->addMenu(QString());
        m->setObjectName(QLatin1String(name));
        return m;
    };
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    Menu_File = top("Menu_File");
    Menu_File->addAction(Action_OpenToc);
    Menu_File->addSeparator();
    Menu_File->addAction(Action_FindText);
    Menu_File->addAction(Action_FindNext);
    Menu_File->addSeparator();
    Menu_File->addAction(Action_Print);
    Menu_File->addAction(Action_Close);

    Menu_View = top("Menu_View");
    Menu_View->addAction(Action_TocBk);
    Menu_View->addAction(Action_TocFont);
    Menu_View->addSeparator();
    Menu_View->addAction(Action_Bk);
    Menu_View->addAction(Action_ChangeFont);
    Menu_View->addSeparator();
    Menu_ToolBar = subMenu(Menu_View, "Menu_ToolBar");
    Menu_ToolBar->addAction(Action_ToolBar);   // N_ToolBar
    Menu_ToolBar->addAction(Action_SearchBar); // N_SearchBar

    Menu_BookMark = top("N1");
    // Each bookmark slot has two actions: one from N01_BookMark in this submenu and one from
    // N_BookMark in the menu itself, below the separator.
    Menu_AddBookMark = subMenu(Menu_BookMark, "N3");
    for (QAction *a : N01_BookMark)
        Menu_AddBookMark->addAction(a);
    Menu_BookMark->addSeparator();
    for (QAction *a : N_BookMark)
        Menu_BookMark->addAction(a);

    Menu_Window = top("Menu_Window");
    Menu_Window->addAction(Action_WindowCascade);
    Menu_Window->addAction(Action_WindowHorizon);
    Menu_Window->addAction(Action_WindowVertically);

    Menu_Help = top("Menu_Help");
    Menu_Help->addAction(N11);
    Menu_Help->addAction(Action_About);

    PopupMenuToc = new QMenu(this);
    PopupMenuToc->setObjectName(QStringLiteral("PopupMenuToc"));
    // The same action objects as in Menu_View, so a caption, picture or enabled state set once
    // holds in both places.
    PopupMenuToc->addAction(Action_TocBk);
    PopupMenuToc->addAction(Action_TocFont);
}

// Every menu in the list is dereferenced, so all must have been created, Menu_Recent too, which
// BuildMenus does not make.
void TMainForm::InstallMenuStyle() {
    auto *flat = new TFlatMenuStyle;
    // setStyle does not take ownership. One style object serves the bar and all the menus, and the
    // window as its parent deletes it.
    flat->setParent(this);
    QFont font(ui(kUiDefaultFontName));
    font.setPixelSize(12);
    menuBar()->setStyle(flat);
    menuBar()->setFont(font);
    // A style set on a widget does not pass to its children, so each menu, submenus included, is
    // given it by itself. A menu added later has to join this list to get the same look.
    for (QMenu *m : {Menu_File, Menu_View, Menu_ToolBar, Menu_BookMark, Menu_AddBookMark,
                     Menu_Window, Menu_Help, PopupMenuToc, Menu_Recent}) {
        m->setStyle(flat);
        m->setFont(font);
    }
}

// Needs the actions, menus, tool bars and m_bookmarks in place. It only sets texts, so running it
// again simply replaces the captions.
void TMainForm::ApplyUiStrings() {
    // Commands whose hint is their caption; the others show their caption as the hint too.
    const std::pair<QAction *, int> captions[] = {
        {Action_ChangeFont, kUiFont},
        {Action_Bk, kUiBackground},
        {Action_TocFont, kUiCatalogFont},
        {Action_TocBk, kUiCatalogBackground},
        {Action_Close, kUiExit},
        {Action_About, kUiAbout},
        {Action_WindowCascade, kUiCascade},
        {Action_WindowHorizon, kUiTileHorizontal},
        {Action_WindowVertically, kUiTileVertical},
        {Action_ToolBar, kUiToolBars},
        {Action_SearchBar, kUiSearchBar},
        {Action_ShowToc, kUiCatalogWindow},
        {Action_ShowSearchFrm, kUiSearchWindow},
        {Action_AutoScroll, kUiAutoScroll},
        {Action_OpenToc, kUiOpen},
        {Action_Print, kUiPrint},
        {Action_Smooth, kUiSmooth},
        {Action_FindText, kUiFind},
        {Action_FindNext, kUiFindNext},
        {N11, kUiHelpContents},
    };
    for (const auto &[action, n] : captions) {
        action->setText(ui(n));
        // The ampersand marks the access key in a menu, but a hint would show it as a character:
        // "&Open" becomes "Open". Every ampersand goes, a doubled one as well.
        action->setToolTip(QString(ui(n)).remove(QLatin1Char('&')));
        // Reads back the hint just set, so it must follow that line.
        action->setStatusTip(action->toolTip());
    }
    Menu_File->setTitle(ui(kUiFileMenu));
    Menu_View->setTitle(ui(kUiViewMenu));
    Menu_ToolBar->setTitle(ui(kUiToolBars));
    Menu_BookMark->setTitle(QString::fromUtf8(kBookmarkMenu));
    Menu_AddBookMark->setTitle(ui(kUiAddBookmark));
    Menu_Window->setTitle(ui(kUiWindowMenu));
    Menu_Help->setTitle(ui(kUiHelpMenu));
    ToolBar1->setWindowTitle(ui(kUiToolBars));
    ToolBar2->setWindowTitle(ui(kUiScrollSpeed));
    Tb_AutoScrollStep->setToolTip(ui(kUiScrollSpeed));
    UpdateBookmarkMenus();
}

// To be called whenever a bookmark changes, or the menus keep the old caption. Both actions of a
// slot get the same text; the two arrays must hold at least BookmarkCount entries.
void TMainForm::UpdateBookmarkMenus() {
    for (int n = 0; n < FMyConfig::BookmarkCount; ++n) {
        const QString caption = m_bookmarks->MenuCaption(n);
        N01_BookMark[static_cast<size_t>(n)]->setText(caption);
        N_BookMark[static_cast<size_t>(n)]->setText(caption);
    }
}

// --- the flat look ---

namespace {

// Mixes channel by channel in whole numbers, rounding down: 255 and 42 at 30 percent give (17850 +
// 1260) / 100 = 191. percentOfB has to stay within 0 to 100, or a channel can leave the range
// QColor accepts. Transparency is dropped; the result is opaque.
QColor blend(const QColor &a, const QColor &b, int percentOfB) {
    auto mix = [&](int x, int y) { return (x * (100 - percentOfB) + y * percentOfB) / 100; };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

QColor bodyColour(const QPalette &pal) {
    return pal.color(QPalette::Base);
}

QColor columnColour(const QPalette &pal) {
    return pal.color(QPalette::Window);
}

QColor hotColour(const QPalette &pal) {
    return blend(pal.color(QPalette::Base), pal.color(QPalette::Highlight), 30);
}

} // namespace

// These metrics belong with the painting below: the panel width of 1 leaves room for the one-pixel
// frame of PE_FrameMenu, and the icon size of 16 is the size at which drawControl paints pictures.
// Whatever is not listed comes from the base style.
int TFlatMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                                const QWidget *widget) const {
    switch (metric) {
    case PM_MenuPanelWidth:
        return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return 1;
    case PM_MenuBarPanelWidth:
    case PM_MenuBarVMargin:
        return 0;
    case PM_MenuBarItemSpacing:
        return 2;
    case PM_SmallIconSize:
        return 16;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void TFlatMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                   QPainter *painter, const QWidget *widget) const {
    switch (element) {
    case PE_PanelMenu:
        painter->fillRect(option->rect, bodyColour(option->palette));
        return;
    case PE_FrameMenu:
        painter->setPen(option->palette.color(QPalette::Mid));
        painter->setBrush(Qt::NoBrush);
        // An outline drawn with a one-pixel pen is a pixel wider and higher than its rectangle;
        // without the -1 the right and bottom sides would fall outside the menu.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        return;
    case PE_PanelMenuBar:
        painter->fillRect(option->rect, option->palette.color(QPalette::Window));
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

// Sets the room that drawControl later paints into. The 8 before the text and the 20 after it
// reappear there in textRect, so both places must change together.
QSize TFlatMenuStyle::sizeFromContents(ContentsType type, const QStyleOption *option,
                                       const QSize &size, const QWidget *widget) const {
    if (type == CT_MenuItem) {
        if (const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            if (mi->menuItemType == QStyleOptionMenuItem::Separator) return QSize(size.width(), 5);
            // The key gets its reserved width plus a gap of 24 from the caption: 40 becomes 64.
            // Without a reserved width nothing is added.
            const int shortcut = mi->reservedShortcutWidth > 0 ? mi->reservedShortcutWidth + 24 : 0;
            // Room for the picture column, the text, the key and the submenu arrow.
            return QSize(PictureColumn + 8 + size.width() + shortcut + 20,
                         std::max(size.height() + 8, 22));
        }
    }
    if (type == CT_MenuBarItem) return QProxyStyle::sizeFromContents(type, option, size, widget);
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

// Paints menu rows, bar items and the empty areas of both completely by itself; any other element
// goes to the base style.
void TFlatMenuStyle::drawControl(ControlElement element, const QStyleOption *option,
                                 QPainter *painter, const QWidget *widget) const {
    const QPalette &pal = option->palette;
    if (element == CE_MenuEmptyArea) {
        painter->fillRect(option->rect, bodyColour(pal));
        // Carries the picture column on through the space that no item covers, so it does not
        // break off below the last row.
        painter->fillRect(
            QRect(option->rect.x(), option->rect.y(), PictureColumn, option->rect.height()),
            columnColour(pal));
        return;
    }
    if (element == CE_MenuBarEmptyArea) {
        painter->fillRect(option->rect, pal.color(QPalette::Window));
        return;
    }
    if (element == CE_MenuBarItem) {
        const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (!mi) return;
        painter->fillRect(mi->rect, pal.color(QPalette::Window));
        const bool hot = (mi->state & State_Selected) && (mi->state & State_Enabled);
        if (hot) {
            // Leaves one row free above and below the frame: in an item 20 high the outline covers
            // rows 1 to 18.
            const QRect r = mi->rect.adjusted(0, 1, -1, -2);
            painter->fillRect(r, hotColour(pal));
            painter->setPen(pal.color(QPalette::Highlight));
            painter->drawRect(r);
        }
        painter->setPen(pal.color(mi->state & State_Enabled ? QPalette::Active : QPalette::Disabled,
                                  QPalette::WindowText));
        painter->setFont(mi->font);
        painter->drawText(mi->rect, Qt::AlignCenter | Qt::TextShowMnemonic, mi->text);
        return;
    }
    if (element != CE_MenuItem) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (!mi) return;
    const QRect r = mi->rect;
    // Pen, font and render hints change from here on. Each way out after this line must call
    // restore, as the separator branch and the end do, or the next row inherits the settings.
    painter->save();
    painter->fillRect(r, bodyColour(pal));
    painter->fillRect(QRect(r.x(), r.y(), PictureColumn, r.height()), columnColour(pal));
    if (mi->menuItemType == QStyleOptionMenuItem::Separator) {
        painter->setPen(pal.color(QPalette::Mid));
        // The middle of the row: 2 below the top for the height of 5 given by sizeFromContents.
        // The line starts right of the picture column and leaves that unbroken.
        const int y = r.y() + r.height() / 2;
        painter->drawLine(r.x() + PictureColumn + 4, y, r.right() - 2, y);
        painter->restore();
        return;
    }
    const bool enabled = mi->state & State_Enabled;
    // A disabled row under the pointer or the keyboard selection is not highlighted.
    const bool hot = (mi->state & State_Selected) && enabled;
    if (hot) {
        // One pixel stays free at the left and right, none at the top and bottom. It is painted
        // after the column, so the highlight runs across it.
        const QRect h = r.adjusted(1, 0, -2, -1);
        painter->fillRect(h, hotColour(pal));
        painter->setPen(pal.color(QPalette::Highlight));
        painter->drawRect(h);
    }
    // The picture column: the picture, framed when its item is checked; a tick for a checked
    // item without a picture.
    const QRect cell(r.x() + (PictureColumn - 20) / 2, r.y() + (r.height() - 20) / 2, 20, 20);
    const bool checked = mi->checkType != QStyleOptionMenuItem::NotCheckable && mi->checked;
    if (checked) {
        // A hot row already carries 30 percent of the highlight colour, so the cell goes up to 50
        // there to stand out; on a plain row 20 is enough.
        painter->fillRect(
            cell, blend(pal.color(QPalette::Base), pal.color(QPalette::Highlight), hot ? 50 : 20));
        painter->setPen(pal.color(QPalette::Highlight));
        painter->drawRect(cell.adjusted(0, 0, -1, -1));
    }
    if (!mi->icon.isNull()) {
        // The pixmap is requested for the device's pixel ratio and drawn into 16 logical pixels,
        // so it stays sharp on dense screens. An offset of 2 centres it in the cell of 20.
        const QPixmap pm = mi->icon.pixmap(QSize(16, 16), painter->device()->devicePixelRatioF(),
                                           enabled ? QIcon::Normal : QIcon::Disabled);
        painter->drawPixmap(cell.x() + 2, cell.y() + 2, 16, 16, pm);
    } else if (checked) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(pal.color(QPalette::Text), 2));
        const QPointF c = QRectF(cell).center();
        // With the cell's centre at (10, 10) the tick runs from (6, 10) down to (9, 13) and up to
        // (14, 7).
        painter->drawPolyline(
            QPolygonF({c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4, -3)}));
        painter->setRenderHint(QPainter::Antialiasing, false);
    }
    // Caption and key.
    QString text = mi->text;
    QString key;
    // Qt passes caption and key in one string, parted by a tab: "Open\tCtrl+O" gives "Open" and
    // "Ctrl+O". The key must be copied out before the text is cut. Without a tab it stays empty
    // and is not drawn.
    if (const qsizetype tab = text.indexOf(QLatin1Char('\t')); tab >= 0) {
        key = text.mid(tab + 1);
        text.truncate(tab);
    }
    painter->setFont(mi->font);
    painter->setPen(pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    // Caption and key share this rectangle, one from the left and one from the right; the width
    // reserved in sizeFromContents keeps them apart. The 20 left out on the right hold the submenu
    // arrow.
    const QRect textRect = r.adjusted(PictureColumn + 8, 0, -20, 0);
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text);
    if (!key.isEmpty()) painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignRight, key);
    if (mi->menuItemType == QStyleOptionMenuItem::SubMenu) {
        // A copy, as the option is const; state and palette are kept and only the place changes,
        // to an 8-pixel square centred in the height. Going through proxy() lets a style wrapped
        // around this one draw the arrow its own way.
        QStyleOption arrow = *option;
        arrow.rect = QRect(r.right() - 14, r.y() + (r.height() - 8) / 2, 8, 8);
        proxy()->drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
    }
    painter->restore();
}
