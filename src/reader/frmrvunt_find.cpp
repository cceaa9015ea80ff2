// TFrmRv: find and find next, copy, select all, the popup and the dictionary query.
#include "frmrvunt.h"

#include "platform/codepage.h"
#include "text/texttrim.h"
#include "textview/docview.h"
#include "uitext/uistrings.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>

namespace {

// The dictionary program takes a word or a phrase, not a passage.
constexpr size_t kMaxQueryBytes = 250;

} // namespace

void TFrmRv::Action1_FindTxtExecute() {
    // With no find text set, the field keeps whatever it held before.
    if (!FFindText.empty()) FindDialog1Text->setText(platform::toQString(FFindText));
    FindDialog1->show();
    FindDialog1->raise();
    FindDialog1->activateWindow();
    FindDialog1Text->setFocus();
    FindDialog1Text->selectAll();
}

void TFrmRv::FindDialog1Find() {
    const std::string text = TrimBlanks(platform::fromQString(FindDialog1Text->text()));
    // Blanks alone leave the dialog open and the find text as it was.
    if (text.empty()) return;
    // The highlighting is built into the document's items, so a changed text needs a reload before
    // the search; the same text skips it and just moves to the next occurrence.
    if (text != FFindText) {
        FFindText = text;
        LoadFile();
    }
    FindDialog1->close();
    // The window's short-cuts (F3, Ctrl+C) work again at once.
    DocView1->setFocus();
    FindNext();
}

void TFrmRv::Action_FindNextExecute() {
    FindNext();
}

bool TFrmRv::FindNext() {
    if (const TReadingHit hit =
            m_reading->FindNext(DocView1->Layout(), FFindText, FFindLine, m_reading->FindFold)) {
        DocView1->ScrollTo(DocView1->DrawLines()[static_cast<size_t>(hit.Line)].Top);
        DocView1->SetSelText(hit.Line, hit.Line, hit.Pos, hit.End);
        FFindLine = hit.Line;
        // Must follow SetSelText: the bar's number is that of the hit whose line and bounds equal
        // the selection.
        updateFindBarCount();
        return true;
    }
    message(UiString(kUiNotFound));
    return false;
}

void TFrmRv::Action_CopyTextExecute() {
    DocView1->CopyText();
}

void TFrmRv::Action_SelectAllExecute() {
    DocView1->SelectAll();
    DocView1->viewport()->update();
}

void TFrmRv::PopupMenu1Popup() {
    const bool selected = DocView1->SelectionExists();
    N1->setEnabled(selected);
    N2->setEnabled(true);
    N3->setVisible(FDictAvailable);
    if (FDictAvailable) N3->setEnabled(selected);
}

void TFrmRv::Action_QryDictExecute() {
    if (!DocView1->SelectionExists()) return;
    const std::string word = TrimBlanks(DocView1->GetSelText());
    // The limit counts bytes after trimming: 250, or 125 two-byte characters, still pass, while
    // 251 bring the message instead of a query.
    if (word.size() > kMaxQueryBytes) {
        message(UiString(kUiTooLong));
        return;
    }
    // A selection of blanks alone trims to nothing and ends here without a message.
    if (!word.empty() && OnQryDict) OnQryDict(this, word);
}
