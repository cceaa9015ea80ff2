#include "dictanswer.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TDictAnswerForm::TDictAnswerForm(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("DictAnswerForm"));
    // A tool window stays above the main window without blocking it.
    setWindowFlag(Qt::Tool, true);
    setModal(false);
    // The reader keeps the keyboard, so F8 on the next selection works without a click back.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    MemoAnswer = new QPlainTextEdit(this);
    MemoAnswer->setObjectName(QStringLiteral("MemoAnswer"));
    MemoAnswer->setReadOnly(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(MemoAnswer);
    resize(360, 280);
}

void TDictAnswerForm::ShowAnswer(const QString &word, const QString &text) {
    setWindowTitle(word);
    // Plain text: a dictionary's answer is never markup of ours to interpret.
    MemoAnswer->setPlainText(text);
    show();
    raise();
}
