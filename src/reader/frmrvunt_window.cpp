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
    // The opener's handlers become the window's events as they are: a handler of an
    // FReadingWindow takes this window, and an unset one leaves the event unset.
    OnLinkClick = std::move(events.OnLinkClick);
    OnQryDict = std::move(events.OnQryDict);
    OnSelect = std::move(events.OnSelect);
    OnUnSelect = std::move(events.OnUnSelect);
    OnClose = std::move(events.OnClose);
    OnMessage = std::move(events.OnMessage);
}

bool TFrmRv::FindFold() const {
    return m_reading->FindFold;
}

void TFrmRv::SetFindFold(bool fold) {
    m_reading->FindFold = fold;
}
