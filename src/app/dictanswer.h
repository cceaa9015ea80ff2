#pragma once
// The small window that shows a desktop dictionary's printed answer to a lookup: one for the
// main window, reused from lookup to lookup, titled with the word, never modal.

#include <QDialog>

class QPlainTextEdit;

class TDictAnswerForm : public QDialog {
    Q_OBJECT

public:
    explicit TDictAnswerForm(QWidget *owner = nullptr);

    QPlainTextEdit *MemoAnswer = nullptr;

    // Shows text as the answer for word and brings the window up, leaving the keyboard where it
    // was.
    void ShowAnswer(const QString &word, const QString &text);
};
