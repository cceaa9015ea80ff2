// TFrmRv: the find bar below the text. What it finds is the window's find text, highlighted as
// the find dialog's is (the document rebuilt), so F3 and the find dialog go on from it; the bar
// adds finding as one types, every occurrence of a line, the way back, and the count.
#include "frmrvunt.h"

#include "platform/codepage.h"
#include "text/texttrim.h"
#include "textview/docview.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// Typing settles for this long before the text is rebuilt with the new highlighting: a long
// text is not rebuilt for every key of a word being typed.
constexpr int kTypingPauseMs = 150;

bool before(const TReadingHit &h, int line, int pos) {
    return h.Line < line || (h.Line == line && h.Pos < pos);
}

} // namespace

void TFrmRv::createFindBar() {
    FindBar = new QWidget(this);
    FindBar->setObjectName(QStringLiteral("FindBar"));
    auto *row = new QHBoxLayout(FindBar);
    row->setContentsMargins(4, 2, 4, 2);
    FindBarText = new QLineEdit(FindBar);
    FindBarText->setObjectName(QStringLiteral("FindBarText"));
    FindBarText->setClearButtonEnabled(true);
    FindBarCount = new QLabel(FindBar);
    FindBarCount->setObjectName(QStringLiteral("FindBarCount"));
    FindBarCount->setMinimumWidth(FindBarCount->fontMetrics().horizontalAdvance(
        QStringLiteral("0000 / 0000")));
    auto button = [this](const char *name, QStyle::StandardPixmap icon, const QString &tip,
                         const QString &fallback) {
        auto *b = new QToolButton(FindBar);
        b->setObjectName(QLatin1String(name));
        b->setAutoRaise(true);
        b->setIcon(style()->standardIcon(icon));
        if (b->icon().isNull()) b->setText(fallback);
        b->setToolTip(tip);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    auto *previous = button("FindBarPrevious", QStyle::SP_ArrowUp,
                            QStringLiteral("上一个 (Shift+F3)"), QStringLiteral("<"));
    auto *next = button("FindBarNext", QStyle::SP_ArrowDown, QStringLiteral("下一个 (F3)"),
                        QStringLiteral(">"));
    FindBarFold = new QCheckBox(QStringLiteral("繁简"), FindBar);
    FindBarFold->setObjectName(QStringLiteral("FindBarFold"));
    FindBarFold->setToolTip(QStringLiteral("简体与繁体字形一同查找"));
    FindBarFold->setFocusPolicy(Qt::NoFocus);
    auto *close = button("FindBarClose", QStyle::SP_TitleBarCloseButton,
                         QStringLiteral("关闭 (Esc)"), QStringLiteral("x"));
    row->addWidget(FindBarText, 1);
    row->addWidget(FindBarCount);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(FindBarFold);
    row->addWidget(close);
    layout()->addWidget(FindBar);
    FindBar->hide();

    m_findBarPause = new QTimer(this);
    m_findBarPause->setSingleShot(true);
    m_findBarPause->setInterval(kTypingPauseMs);
    connect(m_findBarPause, &QTimer::timeout, this, &TFrmRv::findBarTyped);
    connect(FindBarText, &QLineEdit::textEdited, m_findBarPause, qOverload<>(&QTimer::start));
    // The clear button changes the text without an edit.
    connect(FindBarText, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.isEmpty()) m_findBarPause->start();
    });
    connect(previous, &QToolButton::clicked, this, [this] { FindBarStep(false); });
    connect(next, &QToolButton::clicked, this, [this] { FindBarStep(true); });
    connect(close, &QToolButton::clicked, this, &TFrmRv::CloseFindBar);
    connect(FindBarFold, &QCheckBox::toggled, this, [this](bool on) {
        if (on == FindFold()) return;
        SetFindFold(on);
        if (!FFindText.empty()) {
            rebuildKeepingPlace();
            findBarFirstHit(m_findBarFromY);
        }
        updateFindBarCount();
    });
    FindBarText->installEventFilter(this);
}

bool TFrmRv::eventFilter(QObject *watched, QEvent *event) {
    if (watched == DocView1->viewport()) return historyButton(event);
    if (watched != FindBarText) return QWidget::eventFilter(watched, event);
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto *k = static_cast<QKeyEvent *>(event);
    const bool shift = k->modifiers() & Qt::ShiftModifier;
    const int key = k->key();
    const bool ours = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F3 ||
                      key == Qt::Key_Escape;
    if (!ours) return false;
    // The bar's keys win over the window's and the main window's short-cuts while it has the
    // focus: F3 here steps through the bar's hits.
    k->accept();
    if (event->type() == QEvent::ShortcutOverride) return true;
    if (key == Qt::Key_Escape) {
        CloseFindBar();
        return true;
    }
    // A text still settling is found first, then stepped from.
    if (m_findBarPause->isActive()) {
        m_findBarPause->stop();
        findBarTyped();
        if (key != Qt::Key_F3 || !shift) return true;
    }
    FindBarStep(!shift);
    return true;
}

void TFrmRv::ShowFindBar() {
    const QString text = platform::toQString(FFindText);
    if (FindBarText->text() != text) FindBarText->setText(text);
    {
        const QSignalBlocker quiet(FindBarFold);
        FindBarFold->setChecked(FindFold());
    }
    FindBar->show();
    FindBarText->setFocus(Qt::ShortcutFocusReason);
    FindBarText->selectAll();
    updateFindBarCount();
}

void TFrmRv::CloseFindBar() {
    m_findBarPause->stop();
    FindBar->hide();
    // The highlighting stays, as the find dialog leaves it: F3 goes on with the same text.
    DocView1->setFocus(Qt::OtherFocusReason);
}

bool TFrmRv::FindBarShown() const {
    return FindBar && !FindBar->isHidden();
}

void TFrmRv::rebuildKeepingPlace() {
    const int position = GetReadPos();
    LoadFile();
    SetReadPos(position);
}

int TFrmRv::topOfView() const {
    return DocView1->VPos() * DocView1->VSmallStep();
}

void TFrmRv::findBarTyped() {
    const std::string text = TrimBlanks(platform::fromQString(FindBarText->text()));
    // Found from where the current hit stands, or the top of the view: typing on refines the
    // hit, it does not jump ahead of it.
    int fromY = topOfView();
    if (DocView1->SelectionExists()) {
        int s, e, so, eo;
        DocView1->GetSelBounds(s, e, so, eo);
        fromY = std::min(fromY, DocView1->DrawLines()[static_cast<size_t>(s)].Top);
    }
    m_findBarFromY = fromY;
    if (text != FFindText) {
        FFindText = text;
        rebuildKeepingPlace();
    }
    findBarFirstHit(fromY);
    updateFindBarCount();
}

void TFrmRv::findBarFirstHit(int fromY) {
    const std::vector<TReadingHit> hits = FindBarHits();
    if (hits.empty()) return;
    const auto &lines = DocView1->DrawLines();
    auto at = std::find_if(hits.begin(), hits.end(), [&](const TReadingHit &h) {
        return lines[static_cast<size_t>(h.Line)].Bottom() > fromY;
    });
    showHit(at == hits.end() ? hits.front() : *at);
}

std::vector<TReadingHit> TFrmRv::FindBarHits() const {
    return m_reading->FindAll(DocView1->Layout(), FFindText, FindFold());
}

bool TFrmRv::FindBarStep(bool forward) {
    const std::vector<TReadingHit> hits = FindBarHits();
    if (hits.empty()) {
        updateFindBarCount();
        return false;
    }
    int s = -1, e, so = 0, eo;
    if (DocView1->SelectionExists()) DocView1->GetSelBounds(s, e, so, eo);
    TReadingHit to;
    if (s < 0) {
        // Nothing selected: from the top of the view.
        const auto &lines = DocView1->DrawLines();
        const int y = topOfView();
        auto at = std::find_if(hits.begin(), hits.end(), [&](const TReadingHit &h) {
            return lines[static_cast<size_t>(h.Line)].Bottom() > y;
        });
        if (forward)
            to = at == hits.end() ? hits.front() : *at;
        else
            to = at == hits.begin() ? hits.back() : *(at - 1);
    } else if (forward) {
        auto at = std::find_if(hits.begin(), hits.end(),
                               [&](const TReadingHit &h) { return !before(h, s, so + 1); });
        to = at == hits.end() ? hits.front() : *at;
    } else {
        auto at = std::find_if(hits.rbegin(), hits.rend(),
                               [&](const TReadingHit &h) { return before(h, s, so); });
        to = at == hits.rend() ? hits.back() : *at;
    }
    showHit(to);
    updateFindBarCount();
    return true;
}

void TFrmRv::showHit(const TReadingHit &hit) {
    const textview::TDrawLineInfo &line = DocView1->DrawLines()[static_cast<size_t>(hit.Line)];
    // A hit already in sight stays where it is; one out of sight comes to the top, as find next
    // brings it.
    const int top = topOfView();
    if (line.Top < top || line.Bottom() > top + DocView1->ClientHeight())
        DocView1->ScrollTo(line.Top);
    DocView1->SetSelText(hit.Line, hit.Line, hit.Pos, hit.End);
    FFindLine = hit.Line;
}

void TFrmRv::updateFindBarCount() {
    if (!FindBarShown()) return;
    if (FFindText.empty()) {
        FindBarCount->clear();
        return;
    }
    const std::vector<TReadingHit> hits = FindBarHits();
    int current = 0;
    if (DocView1->SelectionExists()) {
        int s, e, so, eo;
        DocView1->GetSelBounds(s, e, so, eo);
        for (size_t i = 0; i < hits.size(); ++i)
            if (hits[i].Line == s && hits[i].Pos == so && hits[i].End == eo && s == e) {
                current = static_cast<int>(i) + 1;
                break;
            }
    }
    FindBarCount->setText(QStringLiteral("%1 / %2").arg(current).arg(hits.size()));
}
