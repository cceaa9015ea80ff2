// TFrmRv as the catalog window opens it: the fields of a new window and its events, through the
// reader's FReadingWindow interface.
#include "frmrvunt.h"

void TFrmRv::SetUpWindow(const FReadingWindowFields &fields) {
    // The one opening protocol, as the tool's reading documents get it.
    ApplyReadingSetup(fields, *this);
    if (!fields.Icon.isNull()) {
        setWindowIcon(fields.Icon);
        if (QWidget *f = Frame(); f != this) f->setWindowIcon(fields.Icon);
    }
}

void TFrmRv::SetWindowEvents(FReadingWindowEvents events) {
    // The window's own events name it as a TFrmRv; the interface's as an FReadingWindow.
    auto relay = [](std::function<void(FReadingWindow *)> handler) {
        return handler ? std::function<void(TFrmRv *)>([handler](TFrmRv *w) { handler(w); })
                       : std::function<void(TFrmRv *)>();
    };
    auto relayText = [](std::function<void(FReadingWindow *, const std::string &)> handler) {
        return handler ? std::function<void(TFrmRv *, const std::string &)>(
                             [handler](TFrmRv *w, const std::string &s) { handler(w, s); })
                       : std::function<void(TFrmRv *, const std::string &)>();
    };
    OnLinkClick = relayText(std::move(events.OnLinkClick));
    OnQryDict = relayText(std::move(events.OnQryDict));
    OnSelect = relay(std::move(events.OnSelect));
    OnUnSelect = relay(std::move(events.OnUnSelect));
    OnClose = relay(std::move(events.OnClose));
    if (events.OnMessage)
        OnMessage = [this, handler = std::move(events.OnMessage)](const std::string &text) {
            handler(this, text);
        };
    else
        OnMessage = nullptr;
}

bool TFrmRv::FindFold() const {
    return m_reading->FindFold;
}

void TFrmRv::SetFindFold(bool fold) {
    m_reading->FindFold = fold;
}
