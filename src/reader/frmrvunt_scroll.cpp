// TFrmRv: automatic scrolling and the reading position.
#include "frmrvunt.h"

#include "textview/docview.h"

#include <QTimer>

#include <algorithm>

namespace {

constexpr int kFirstInterval = 100; // milliseconds
// While scrolling automatically the text moves one pixel a tick; the usual unit is ten.
constexpr int kAutoStep = 1;
constexpr int kNormalStep = 10;

} // namespace

bool TFrmRv::SetAutoScroll(int value) {
    if (!FScrollTimer) {
        FScrollTimer = new QTimer(this);
        FScrollTimer->setObjectName(QStringLiteral("FScrollTimer"));
        FScrollTimer->setInterval(kFirstInterval);
        connect(FScrollTimer, &QTimer::timeout, this, &TFrmRv::scrollTick);
    }
    if (value == -1) {
        FScrollTimer->stop();
        DocView1->SetVSmallStep(kNormalStep);
        return false;
    }
    if (value == 0) {
        if (FScrollTimer->isActive())
            FScrollTimer->stop();
        else
            FScrollTimer->start();
    } else {
        // A value outside the speeds still gives a timer that ticks, never a busy loop.
        const int interval = std::max(value, 1) * 10;
        const bool running = FScrollTimer->isActive();
        FScrollTimer->stop();
        FScrollTimer->setInterval(interval);
        if (running) FScrollTimer->start();
    }
    DocView1->SetVSmallStep(FScrollTimer->isActive() ? kAutoStep : kNormalStep);
    return FScrollTimer->isActive();
}

void TFrmRv::StopAutoScroll() {
    if (!FScrollTimer || !FScrollTimer->isActive()) return;
    FScrollTimer->stop();
    DocView1->SetVSmallStep(kNormalStep);
}

bool TFrmRv::AutoScrolling() const {
    return FScrollTimer && FScrollTimer->isActive();
}

void TFrmRv::scrollTick() {
    // Stopped while it works, so a slow step never lets ticks pile up.
    FScrollTimer->stop();
    const int pos = DocView1->AutoScroll();
    if (pos == FLastScrollPos) {
        DocView1->SetVSmallStep(kNormalStep);
        if (OnUnSelect) OnUnSelect(this);
        return;
    }
    FLastScrollPos = pos;
    FScrollTimer->start();
}

int TFrmRv::GetReadPos() const {
    return ReadPosOf(DocView1->GetVScrollPos(), DocView1->GetVScrollMax());
}

TReadingPlace TFrmRv::ReadingPlace() const {
    return ReadingPlaceOf(DocView1->Layout(), DocView1->VPos() * DocView1->VSmallStep(),
                          GetReadPos());
}

void TFrmRv::readPlaceChanged() {
    if (OnReadPlace) OnReadPlace(this);
}

void TFrmRv::SetReadPos(int position) {
    if (const int m = DocView1->GetVScrollMax(); m > 0)
        DocView1->SetVScrollPos(VPosOfReadPos(position, m));
}
