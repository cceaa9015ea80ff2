// The About box.
#include "about.h"

#include "main_parts.h"
#include "platform/codepage.h"
#include "platform/sysinfo.h"
#include "uitext/uistrings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

QString ui(int n) {
    return platform::toQString(UiString(n));
}

// The box is drawn for a desktop whose text is 12 pixels high; a larger desktop font scales
// every size and place in it alike, a smaller one leaves it as drawn.
constexpr double kDesignTextPixels = 12.0;
// Room kept between lines pushed down by a taller one, and around the edge.
constexpr int kLineGap = 2;

double desktopScale() {
    const int pixels = QFontInfo(QApplication::font()).pixelSize();
    return std::max(1.0, pixels / kDesignTextPixels);
}

QFont pixelFont(const QString &family, int pixels, bool bold = false) {
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLabel *label(QWidget *parent, const char *name, int x, int y, const QFont &font,
              const QColor &colour) {
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->move(x, y);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

} // namespace

TAboutForm::TAboutForm(QWidget *owner) : QDialog(owner), m_scale(desktopScale()) {
    setObjectName(QStringLiteral("AboutForm"));
    setFixedSize(at(312), at(227));
    const QString song = ui(kUiDefaultFontName);
    const QString sans = QStringLiteral("MS Sans Serif");

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(at(16), at(16), at(32), at(32));
    Image2->setPixmap(ProgramIcon().pixmap(at(32), at(32)));

    Label7 = label(this, "Label7", at(80), at(12), pixelFont(sans, at(32), true), Qt::red);
    Label1 = label(this, "Label1", at(24), at(64), pixelFont(song, at(19)), Qt::black);
    Label3 = label(this, "Label3", at(24), at(90), pixelFont(song, at(16)), Qt::black);
    Label2 = label(this, "Label2", at(24), at(116), pixelFont(sans, at(13), true), Qt::blue);
    Label2->setCursor(Qt::PointingHandCursor);
    Label2->setTextFormat(Qt::PlainText);
    // A click anywhere on the address opens it, as a link would.
    new TEventHook(Label2, [this](QObject *, QEvent *e) {
        if (e->type() != QEvent::MouseButtonRelease) return false;
        Label2Click();
        return true;
    });

    auto *bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel2"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(at(4), at(152), at(300), 3);
    m_bevel = bevel;

    const QFont small = pixelFont(song, at(12));
    const QColor text = palette().color(QPalette::WindowText);
    Label4 = label(this, "Label4", at(12), at(160), small, text);
    Label5 = label(this, "Label5", at(12), at(184), small, text);
    Label6 = label(this, "Label6", at(12), at(208), small, text);

    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(at(220), at(160), at(75), at(25));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    OpenUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

int TAboutForm::at(int designPixels) const {
    return static_cast<int>(std::lround(designPixels * m_scale));
}

void TAboutForm::showEvent(QShowEvent *event) {
    FormShow();
    // Its size is known only now that its lines are: centred on the screen at that size.
    if (!event->spontaneous() && !testAttribute(Qt::WA_Moved))
        if (const QScreen *s = screen()) move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TAboutForm::FormShow() {
    setWindowTitle(ui(kUiAbout).remove(QLatin1Char('&')));
    Label7->setText(ui(kUiAppTitle));
    Button1->setText(ui(kUiOk));
    Label2->setText(ui(kUiWebAddress));
    Label3->setText(ui(kUiPublisher));
    Label1->setText(platform::toQString(UiString(kUiAppTitle) + " " + FVersionText));
    Label4->setText(platform::toQString(UiString(kUiComputerPrefix) + ComputerNameText()));
    Label5->setText(platform::toQString(UiString(kUiUserPrefix) + UserNameText()));
    Label6->setText(platform::toQString(WindowsVersionText()));
    FitToTexts();
}

void TAboutForm::FitToTexts() {
    // Every line at its designed place and its own text's size, pushed down below a taller
    // line above it, and the box as large as it takes to show all of them whole.
    auto fit = [](QWidget *w, QSize least = QSize()) {
        w->resize(w->sizeHint().expandedTo(least));
    };
    fit(Label7, QSize(at(189), at(37)));
    int below = std::max(Image2->geometry().bottom(), Label7->geometry().bottom()) + 1;
    auto placeLine = [&](QLabel *l, int x, int designY) {
        fit(l);
        l->move(x, std::max(at(designY), below + kLineGap));
        below = l->geometry().bottom() + 1;
    };
    placeLine(Label1, at(24), 64);
    placeLine(Label3, at(24), 90);
    placeLine(Label2, at(24), 116);
    const int bevelTop = std::max(at(152), below + kLineGap);
    below = bevelTop + m_bevel->height();
    placeLine(Label4, at(12), 160);
    placeLine(Label5, at(12), 184);
    placeLine(Label6, at(12), 208);

    // The button beside the lines it stands next to, never over them.
    fit(Button1, QSize(at(75), at(25)));
    int buttonX = at(220);
    for (const QLabel *l : {Label4, Label5, Label6})
        if (l->y() < Label4->y() + Button1->height())
            buttonX = std::max(buttonX, l->geometry().right() + 1 + at(8));
    Button1->move(buttonX, Label4->y());

    int right = Button1->geometry().right() + 1 + at(17);
    int bottom =
        std::max(Label6->geometry().bottom() + 1 + at(5), Button1->geometry().bottom() + 1);
    for (const QLabel *l : {Label7, Label1, Label3, Label2, Label4, Label5, Label6})
        right = std::max(right, l->geometry().right() + 1 + at(12));
    const QSize size = QSize(right, bottom).expandedTo(QSize(at(312), at(227)));
    // At the right edge, as drawn, when the box has grown.
    Button1->move(size.width() - at(17) - Button1->width(), Button1->y());
    m_bevel->setGeometry(at(4), bevelTop, size.width() - at(12), m_bevel->height());
    setFixedSize(size);
}

void TAboutForm::Label2Click() {
    if (OpenUrl) OpenUrl(QUrl(ui(kUiWebAddress)));
}

std::string TAboutForm::ComputerNameText() {
    const std::string name = platform::computerName();
    return name.empty() ? UiString(kUiUnknown) : name;
}

std::string TAboutForm::UserNameText() {
    const std::string name = platform::userName();
    return name.empty() ? UiString(kUiUnknown) : name;
}

std::string TAboutForm::WindowsVersionText() {
    return platform::osVersionText();
}
