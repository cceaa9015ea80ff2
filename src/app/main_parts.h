#pragma once
// Small pieces of the main window's commands: the pictures of its commands, the flat look of
// its menus, and an event hook.

#include <QEvent>
#include <QIcon>
#include <QObject>
#include <QProxyStyle>

#include <functional>

// The picture of a command, in the tool bar (32 pixels) and in the menus (16 pixels).
enum class TPicture {
    None,
    Font,
    Background,
    TocFont,
    TocBackground,
    Exit,
    About,
    Cascade,
    TileHorizontal,
    TileVertical,
    ShowToc,
    ShowSearch,
    AutoScroll,
    Open,
    Print,
    Smooth,
    Find,
    FindNext,
    Help,
    BookmarkAdd,
    BookmarkGo,
};

// The desktop's icon theme's picture where it has a fitting one, else one drawn here, crisp at
// 16 and 32 pixels.
QIcon CommandIcon(TPicture picture);
// Only the drawn picture, for a look that does not depend on the desktop.
QIcon DrawnCommandIcon(TPicture picture);
// The program's own picture: an open book (the same as the installed lumvex.svg).
QIcon ProgramIcon();

// Menus painted flat: a 24-pixel column for the pictures in a shade of the window colour, the
// item under the mouse framed in the highlight colour, thin separators, system colours.
class TFlatMenuStyle : public QProxyStyle {
public:
    static constexpr int PictureColumn = 24;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};

// Runs a function on the events of one object; returns what the function returns (true: the
// event is eaten). Goes with the object it watches.
class TEventHook : public QObject {
public:
    using Hook = std::function<bool(QObject *watched, QEvent *event)>;
    TEventHook(QObject *watched, Hook hook) : QObject(watched), m_hook(std::move(hook)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override { return m_hook(watched, event); }

private:
    Hook m_hook;
};
