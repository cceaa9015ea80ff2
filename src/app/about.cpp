// The About box.
#include "about.h"

#include "main_parts.h"
#include "platform/codepage.h"
#include "platform/sysinfo.h"
#include "uitext/uistrings.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace {

QString ui(int n) {
    return platform::toQString(UiString(n));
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

TAboutForm::TAboutForm(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("AboutForm"));
    setFixedSize(312, 227);
    const QString song = ui(kUiDefaultFontName);
    const QString sans = QStringLiteral("MS Sans Serif");

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(16, 16, 32, 32);
    Image2->setPixmap(ProgramIcon().pixmap(32, 32));

    Label7 = label(this, "Label7", 80, 12, pixelFont(sans, 32, true), Qt::red);
    Label7->resize(189, 37);
    Label1 = label(this, "Label1", 24, 64, pixelFont(song, 19), Qt::black);
    Label3 = label(this, "Label3", 24, 90, pixelFont(song, 16), Qt::black);
    Label2 = label(this, "Label2", 24, 116, pixelFont(sans, 13, true), Qt::blue);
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
    bevel->setGeometry(4, 152, 300, 3);

    const QFont small = pixelFont(song, 12);
    const QColor text = palette().color(QPalette::WindowText);
    Label4 = label(this, "Label4", 12, 160, small, text);
    Label5 = label(this, "Label5", 12, 184, small, text);
    Label6 = label(this, "Label6", 12, 208, small, text);

    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(220, 160, 75, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    OpenUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

void TAboutForm::showEvent(QShowEvent *event) {
    FormShow();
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
    // The lines are as long as their texts; the dialog's width cuts off what does not fit.
    for (QLabel *l : {Label1, Label3, Label2, Label4, Label5, Label6})
        l->adjustSize();
    Label6->resize(std::min(Label6->width(), width() - Label6->x() - 4), Label6->height());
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
