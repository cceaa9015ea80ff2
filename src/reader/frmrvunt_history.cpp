// TFrmRv: back and forward over the places it showed. A followed link records the place it
// left; the window the link leads to (itself, or another one of the same tab strip) carries the
// trail on, as a browser's tab does, so that Back returns to the text the link was in and
// Forward comes back again. Each window keeps the trail it was last given.
#include "frmrvunt.h"

#include "textview/docview.h"

#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QVariant>

#include <algorithm>
#include <cstdint>

namespace {

// The window whose link is being followed, on its tab strip, until the opening it asked for
// has run (the catalog window opens links from the event loop).
constexpr const char *kDeparture = "lumvexDeparture";

} // namespace

TReadingSpot TFrmRv::CurrentSpot() const {
    return {FFileName, GetReadPos()};
}

void TFrmRv::noteDeparture() {
    if (!FTabSheet) return;
    m_departure = CurrentSpot();
    FTabSheet->setProperty(kDeparture, QVariant::fromValue(static_cast<QObject *>(this)));
}

void TFrmRv::endDeparture(QTabBar *tabs) {
    if (!tabs) return;
    // After the opening the link's handler queued: an activation later than that (a click on
    // a tab) is no arrival from this link.
    QPointer<QTabBar> alive = tabs;
    QMetaObject::invokeMethod(
        tabs,
        [alive] {
            if (alive) alive->setProperty(kDeparture, QVariant());
        },
        Qt::QueuedConnection);
}

void TFrmRv::takeArrival() {
    if (!FTabSheet) return;
    auto *from = qobject_cast<TFrmRv *>(FTabSheet->property(kDeparture).value<QObject *>());
    if (!from) return;
    FTabSheet->setProperty(kDeparture, QVariant());
    std::vector<TReadingSpot> back = from->History.Back;
    back.push_back(from->m_departure);
    History.Back = std::move(back);
    History.Forward.clear();
}

TFrmRv *TFrmRv::windowShowing(const std::string &file) {
    if (file == FFileName) return this;
    if (FTabSheet)
        for (int i = 0; i < FTabSheet->count(); ++i)
            if (auto *w = dynamic_cast<TFrmRv *>(TabWindow(*FTabSheet, i)); w && w->FFileName == file)
                return w;
    if (OnOpenFile) return dynamic_cast<TFrmRv *>(OnOpenFile(this, file));
    return nullptr;
}

bool TFrmRv::travel(bool back) {
    std::vector<TReadingSpot> &from = back ? History.Back : History.Forward;
    if (from.empty()) return false;
    const TReadingSpot to = from.back();
    TReadingTrail trail = History;
    (back ? trail.Back : trail.Forward).pop_back();
    (back ? trail.Forward : trail.Back).push_back(CurrentSpot());
    TFrmRv *w = windowShowing(to.FileName);
    if (!w) return false;
    if (w != this) w->ActivateWindow();
    w->History = std::move(trail);
    // Rounded up, so that a place read from this layout is found again exactly: SetReadPos
    // rounds down, and each step back and forth would move the text up by a unit.
    if (const int m = w->DocView1->GetVScrollMax(); m > 0) {
        const int64_t n = std::clamp(to.ReadPos, 0, 10000);
        w->DocView1->SetVScrollPos(static_cast<int>((n * m + 9999) / 10000));
    }
    return true;
}

void TFrmRv::DepartTo(const std::function<void()> &open) {
    // The opening may close this window: the tab strip is kept apart.
    const QPointer<QTabBar> tabs = FTabSheet;
    noteDeparture();
    open();
    endDeparture(tabs);
}

bool TFrmRv::GoBack() {
    return travel(true);
}

bool TFrmRv::GoForward() {
    return travel(false);
}

bool TFrmRv::historyButton(QEvent *event) {
    if (event->type() != QEvent::MouseButtonPress) return false;
    const Qt::MouseButton b = static_cast<QMouseEvent *>(event)->button();
    if (b == Qt::BackButton)
        GoBack();
    else if (b == Qt::ForwardButton)
        GoForward();
    else
        return false;
    return true;
}
