// The background dialog.
#include "bkfrmunt.h"

#include "platform/codepage.h"
#include "settings/cfg.h"
#include "text/texttrim.h"
#include "textview/dvstyle.h"
#include "uitext/uistrings.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace {

QString ui(int n) {
    return platform::toQString(UiString(n));
}

// A colour value of the settings (red in the low byte) as a colour on the screen, and back.
QColor screenColour(int colour) {
    return textview::colorToQColor(static_cast<textview::TColor>(colour));
}

// Packs red into bits 0 to 7, green into 8 to 15 and blue into 16 to 23, so red 255, green 128,
// blue 0 gives 255 + 32768 = 33023 (0x0080FF). Alpha is dropped.
int settingsColour(const QColor &c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

} // namespace

// Builds the controls with a white swatch and the colour choice checked, without reading settings:
// FConfig is still null here. The caller sets FConfig and FForCatalog first and then calls
// LoadFromSettings.
TBkFrm::TBkFrm(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("BkFrm"));
    setFixedSize(363, 179);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 12, 345, 109);

    // Both radio buttons have GroupBox1 as parent, so Qt makes them exclusive: checking one clears
    // the other, and LoadFromSettings and BitBtn1Click need to handle only one of them.
    RadioButton1 = new QRadioButton(GroupBox1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->move(16, 32);
    RadioButton1->resize(56, 17);
    Panel1 = new QPushButton(GroupBox1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(76, 28, 20, 20);
    Panel1->setFlat(true);
    Panel1->setCursor(Qt::PointingHandCursor);
    connect(Panel1, &QPushButton::clicked, this, &TBkFrm::Panel1Click);

    RadioButton2 = new QRadioButton(GroupBox1);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->move(16, 64);
    RadioButton2->resize(50, 17);
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(68, 64, 197, 21);
    SpeedButton1 = new QToolButton(GroupBox1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(272, 64, 23, 22);
    SpeedButton1->setText(QStringLiteral("..."));
    connect(SpeedButton1, &QToolButton::clicked, this, &TBkFrm::SpeedButton1Click);

    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(72, 136, 75, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TBkFrm::BitBtn1Click);
    BitBtn2 = new QPushButton(this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(192, 136, 75, 25);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    setWindowTitle(ui(kUiBackgroundDialog));
    GroupBox1->setTitle(ui(kUiBackgroundGroup));
    RadioButton1->setText(ui(kUiColour));
    RadioButton2->setText(ui(kUiPicture));
    BitBtn1->setText(ui(kUiOk));
    BitBtn2->setText(ui(kUiCancel));
    RadioButton1->setChecked(true);
    SetSwatchColor(m_color);

    // colour goes in as the picker's starting value and is written only on acceptance; a cancelled
    // picker returns an invalid QColor.
    RunColorDialog = [this](int &colour) {
        const QColor c = QColorDialog::getColor(screenColour(colour), this);
        if (!c.isValid()) return false;
        colour = settingsColour(c);
        return true;
    };
    RunPictureDialog = [this](std::string &fileName) {
        // With formats png and jpg the filter becomes "(*.png *.jpg);;(*)", the second entry
        // letting any file through.
        QStringList patterns;
        for (const QByteArray &format : QImageReader::supportedImageFormats())
            patterns << QStringLiteral("*.") + QString::fromLatin1(format);
        const QString chosen = QFileDialog::getOpenFileName(
            this, QString(), platform::toQString(fileName),
            QStringLiteral("(%1);;(*)").arg(patterns.join(QLatin1Char(' '))));
        if (chosen.isEmpty()) return false;
        fileName = platform::fromQString(chosen);
        return true;
    };
}

// Null until FConfig is set, so callers test the result. The pointer leads into the live settings,
// and writing through it changes them at once.
FontSetting *TBkFrm::setting() const {
    if (!FConfig) return nullptr;
    return FForCatalog ? &FConfig->TocFont : &FConfig->MainFont;
}

// Keeps the value and repaints the swatch together, so m_color always matches what is shown. The
// settings stay untouched until OK.
void TBkFrm::SetSwatchColor(int colour) {
    m_color = colour;
    Panel1->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid "
                                         "palette(dark); }")
                              .arg(screenColour(colour).name()));
}

void TBkFrm::LoadFromSettings() {
    const FontSetting *f = setting();
    if (!f) return;
    // Any non-zero type selects the picture; OK then writes it back as 1.
    if (f->BkType != 0)
        RadioButton2->setChecked(true);
    else
        RadioButton1->setChecked(true);
    SetSwatchColor(f->BkColor);
    Edit1->setText(platform::toQString(f->BkFileName));
}

void TBkFrm::Panel1Click() {
    // The picker works on a copy, so cancelling leaves m_color as it was.
    int colour = m_color;
    if (RunColorDialog && RunColorDialog(colour)) SetSwatchColor(colour);
}

void TBkFrm::SpeedButton1Click() {
    std::string fileName = platform::fromQString(Edit1->text());
    if (RunPictureDialog && RunPictureDialog(fileName))
        Edit1->setText(platform::toQString(fileName));
}

void TBkFrm::BitBtn1Click() {
    if (FontSetting *f = setting()) {
        // Colour and file name are both stored whichever button is checked, so the unused one is
        // still there when the user switches back. The file is not checked for existence.
        f->BkType = RadioButton1->isChecked() ? 0 : 1;
        f->BkColor = m_color;
        f->BkFileName = TrimBlanks(platform::fromQString(Edit1->text()));
        FConfig->Save();
    }
    // Without settings nothing is stored, yet the dialog still closes as accepted.
    accept();
}
