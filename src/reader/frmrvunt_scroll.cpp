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
constexpr int64_t kReadPosScale = 10000;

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
    const int64_t m = DocView1->GetVScrollMax();
    if (m <= 0) return 0;
    // In 64 bits: at one pixel a step a long text's position times 10000 passes 32 bits.
    const int64_t p = static_cast<int64_t>(DocView1->GetVScrollPos()) * kReadPosScale / m;
    return static_cast<int>(std::clamp<int64_t>(p, 0, kReadPosScale));
}

void TFrmRv::SetReadPos(int position) {
    const int64_t m = DocView1->GetVScrollMax();
    if (m <= 0) return;
    const int64_t n = std::clamp<int64_t>(position, 0, kReadPosScale);
    DocView1->SetVScrollPos(static_cast<int>(n * m / kReadPosScale));
}
