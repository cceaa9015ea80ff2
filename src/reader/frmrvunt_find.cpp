// TFrmRv: find and find next, copy, select all, the popup and the dictionary query.
#include "frmrvunt.h"

#include "platform/codepage.h"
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
    if (!FFindText.empty()) FindDialog1Text->setText(platform::toQString(FFindText));
    FindDialog1->show();
    FindDialog1->raise();
    FindDialog1->activateWindow();
    FindDialog1Text->setFocus();
    FindDialog1Text->selectAll();
}

void TFrmRv::FindDialog1Find() {
    const std::string text = TrimBlanks(platform::fromQString(FindDialog1Text->text()));
    if (text.empty()) return;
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
    const auto &lines = DocView1->DrawLines();
    const auto &items = DocView1->Items();
    const size_t n = lines.size();
    if (!FFindText.empty() && n > 0) {
        const size_t start = static_cast<size_t>(std::max(FFindLine + 1, 0)) % n;
        for (size_t k = 0; k < n; ++k) {
            const size_t L = (start + k) % n;
            if (!items[static_cast<size_t>(lines[L].ItemIndex)].IsText()) continue;
            // On character boundaries, as the highlighting is: a byte match that begins inside a
            // double-byte character would select half of one character and half of another.
            const size_t p =
                FindOnCharBoundary(DocView1->DrawLineText(static_cast<int>(L)), FFindText);
            if (p == std::string_view::npos) continue;
            const int line = static_cast<int>(L);
            const int pos = static_cast<int>(p) + 1;
            DocView1->ScrollTo(lines[L].Top);
            DocView1->SetSelText(line, line, pos, pos + static_cast<int>(FFindText.size()));
            FFindLine = line;
            return true;
        }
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
    if (word.size() > kMaxQueryBytes) {
        message(UiString(kUiTooLong));
        return;
    }
    if (!word.empty() && OnQryDict) OnQryDict(this, word);
}
