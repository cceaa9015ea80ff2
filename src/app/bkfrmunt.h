#pragma once
// The background dialog: a plain colour or a picture file as the background of the reading
// windows or of the catalog window. OK stores the choice in the settings and saves them; Cancel
// stores nothing.

#include <QDialog>

#include <functional>
#include <string>

class FMyConfig;
struct FontSetting;
class QColor;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class TBkFrm : public QDialog {
    Q_OBJECT

public:
    explicit TBkFrm(QWidget *owner = nullptr);

    // The settings; not owned.
    FMyConfig *FConfig = nullptr;
    // False: the reading windows' background (MainFont); true: the catalog's (TocFont).
    bool FForCatalog = false;

    QGroupBox *GroupBox1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    // The colour swatch; a click picks another colour.
    QPushButton *Panel1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

    // The colour picker and the picture picker; tests put their own here. Each gives false
    // when cancelled.
    std::function<bool(int &colour)> RunColorDialog;
    std::function<bool(std::string &fileName)> RunPictureDialog;

    void LoadFromSettings();
    void Panel1Click();
    void SpeedButton1Click();
    void BitBtn1Click();

    // The swatch's colour, a colour value of the settings.
    int SwatchColor() const { return m_color; }
    void SetSwatchColor(int colour);

private:
    FontSetting *setting() const;

    int m_color = 0xFFFFFF;
};
