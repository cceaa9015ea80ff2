#pragma once
// The About box: the program's name and version, the publisher with a link to its web address,
// and the computer, the user and the system it runs on.

#include <QDialog>

#include <functional>
#include <string>

class QFrame;
class QLabel;
class QPushButton;
class QUrl;

class TAboutForm : public QDialog {
    Q_OBJECT

public:
    explicit TAboutForm(QWidget *owner = nullptr);

    // The main window's version text, set before showing.
    std::string FVersionText;
    // Opens the web address (the user's browser); tests put their own here.
    std::function<void(const QUrl &url)> OpenUrl;

    QLabel *Image2 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QPushButton *Button1 = nullptr;

    // Fills every label; runs each time the box shows.
    void FormShow();
    // Sizes every line to its text and the box to its lines, so that nothing is cut at any
    // desktop font size; FormShow ends with it.
    void FitToTexts();
    void Label2Click();
    // The name, or the interface's "unknown" when it cannot be read (CP936).
    static std::string ComputerNameText();
    static std::string UserNameText();
    static std::string WindowsVersionText();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // A designed size or place at the desktop's font size.
    int at(int designPixels) const;

    double m_scale;
    QFrame *m_bevel = nullptr;
};
