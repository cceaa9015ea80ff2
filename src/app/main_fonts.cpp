// The reading and catalog fonts and backgrounds: the two font commands, and the routine that
// pushes the settings into the shared style, the catalog window and the open reading windows.
#include "main.h"

#include "catalog/cataunt.h"
#include "platform/codepage.h"
#include "reader/readingbuild.h"
#include "textview/dvstyle.h"

#include <QFontDialog>

namespace {

QFont toQFont(const FontSetting &f, QFont font) {
    if (!f.FontName.empty()) font.setFamily(platform::toQString(f.FontName));
    if (f.FontSize > 0) font.setPointSize(f.FontSize);
    // Each style exactly as stored: one switched off must go off.
    font.setBold(f.FontBold);
    font.setItalic(f.FontItalic);
    font.setUnderline(f.FontUnderline);
    font.setStrikeOut(f.FontStrikeOut);
    return font;
}

uint8_t styleBits(const FontSetting &f) {
    return static_cast<uint8_t>((f.FontBold ? textview::fsBold : 0) |
                                (f.FontItalic ? textview::fsItalic : 0) |
                                (f.FontUnderline ? textview::fsUnderline : 0) |
                                (f.FontStrikeOut ? textview::fsStrikeOut : 0));
}

} // namespace

void TMainForm::Action_ChangeFontExecute() {
    FontCommand(FConfig->MainFont);
}

void TMainForm::Action_TocFontExecute() {
    FontCommand(FConfig->TocFont);
}

void TMainForm::FontCommand(FontSetting &setting) {
    if (!RunFontDialog)
        RunFontDialog = [this](QFont &font) {
            bool ok = false;
            const QFont chosen = QFontDialog::getFont(&ok, font, this);
            if (ok) font = chosen;
            return ok;
        };
    QFont font = toQFont(setting, QFont());
    if (!RunFontDialog(font)) return;
    setting.FontName = platform::fromQString(font.family());
    if (font.pointSize() > 0) setting.FontSize = font.pointSize();
    // The colour and the character set stay: the dialog offers neither.
    setting.FontBold = font.bold();
    setting.FontItalic = font.italic();
    setting.FontUnderline = font.underline();
    setting.FontStrikeOut = font.strikeOut();
    FConfig->Save();
    ApplyFontsAndBackground();
}

// The reading font and background go into the shared style, the catalog window and the open
// reading windows; the catalog's font, colours and picture go into its tree.
void TMainForm::ApplyFontsAndBackground() {
    if (!DVStyle1) DVStyle1 = new textview::TDVStyle(this);
    if (FBodyStyleNo == -1) {
        MakeReadingStyles(*DVStyle1);
        FBodyStyleNo = DVStyle1->Tag;
    }
    const FontSetting &f = FConfig->MainFont;
    TReadingFont font;
    font.Name = f.FontName;
    font.Size = f.FontSize;
    font.Color = f.FontColor;
    font.CharSet = f.FontCharset;
    font.Style = styleBits(f);
    ApplyReadingFont(*DVStyle1, font);
    // ApplyReadingFont only adds style bits; the body style takes exactly the stored ones, so
    // bold switched off in the font dialog goes off at once.
    if (FBodyStyleNo >= 0 && FBodyStyleNo < DVStyle1->TextStyles.Count())
        DVStyle1->GetTextStyle(FBodyStyleNo).Style = font.Style;
    FCellWidth = DVStyle1->Width;
    FCellHeight = DVStyle1->Height;
    // A picture background reaches the reading windows through the catalog window.
    if (f.BkType == 0) DVStyle1->Color = f.BkColor;
    if (!FTocWindow) return;
    FTocWindow->Style = DVStyle1;
    FTocWindow->SetConfig(FConfig.get());
    FTocWindow->ApplyReadingBackground();

    const FontSetting &t = FConfig->TocFont;
    TxTreeView *tree = FTocWindow->TreeView;
    tree->setFont(toQFont(t, tree->font()));
    tree->SetFontColor(textview::colorToQColor(static_cast<textview::TColor>(t.FontColor)));
    tree->SetColor(textview::colorToQColor(static_cast<textview::TColor>(t.BkColor)));
    if (t.BkType != 0) {
        tree->SetBkBmpMode(t.BkBmpMode);
        tree->SetBkImage(t.BkFileName);
    } else {
        tree->SetBkImage("");
    }
    FTocWindow->QzWidth = FCellWidth;
    FTocWindow->QzHeight = FCellHeight;
}
