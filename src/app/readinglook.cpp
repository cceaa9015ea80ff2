#include "readinglook.h"

#include "bkfrmunt.h"
#include "catalog/cataunt.h"
#include "platform/codepage.h"
#include "reader/readingbuild.h"
#include "textview/dvstyle.h"

#include <QFontDialog>
#include <QFontInfo>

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

FReadingLook::FReadingLook(QWidget &owner, FMyConfig &config)
    : m_owner(owner), m_config(config), m_style(new textview::TDVStyle(&owner)) {
    // Adds the body style once and records its number in the style's Tag.
    MakeReadingStyles(*m_style);
}

int FReadingLook::BodyStyleNo() const {
    return m_style->Tag;
}

void FReadingLook::ChangeFont(FontSetting &setting,
                              const std::function<bool(QFont &font)> &runDialog, FTocTree *toc) {
    QFont font = toQFont(setting, QFont());
    // The dialog knows only installed faces; a stored name drawn through a substitute (宋体)
    // would open it on some default face, and OK would store that. It opens on the face the
    // view really draws with, and that face coming back unchanged keeps the stored name.
    const QString drawn = QFontInfo(font).family();
    font.setFamily(drawn);
    const bool chosen = runDialog ? runDialog(font) : [&] {
        bool ok = false;
        const QFont picked = QFontDialog::getFont(&ok, font, &m_owner);
        if (ok) font = picked;
        return ok;
    }();
    if (!chosen) return;
    if (font.family() != drawn || setting.FontName.empty())
        setting.FontName = platform::fromQString(font.family());
    if (font.pointSize() > 0) setting.FontSize = font.pointSize();
    // The colour and the character set stay: the dialog offers neither.
    setting.FontBold = font.bold();
    setting.FontItalic = font.italic();
    setting.FontUnderline = font.underline();
    setting.FontStrikeOut = font.strikeOut();
    m_config.Save();
    Apply(toc);
}

void FReadingLook::ChangeBackground(bool forCatalog,
                                    const std::function<int(QDialog &dialog)> &runDialog,
                                    FTocTree *toc) {
    TBkFrm dialog(&m_owner);
    dialog.FConfig = &m_config;
    dialog.FForCatalog = forCatalog;
    dialog.LoadFromSettings();
    const int result = runDialog ? runDialog(dialog) : dialog.exec();
    if (result == QDialog::Accepted) Apply(toc);
}

void FReadingLook::Apply(FTocTree *toc) {
    const FontSetting &f = m_config.MainFont;
    TReadingFont font;
    font.Name = f.FontName;
    font.Size = f.FontSize;
    font.Color = f.FontColor;
    font.CharSet = f.FontCharset;
    font.Style = styleBits(f);
    ApplyReadingFont(*m_style, font);
    // ApplyReadingFont only adds style bits; the body style takes exactly the stored ones, so
    // bold switched off in the font dialog goes off at once.
    const int body = BodyStyleNo();
    if (body >= 0 && body < m_style->TextStyles.Count())
        m_style->GetTextStyle(body).Style = font.Style;
    // A picture background reaches the reading windows through the catalog window.
    if (f.BkType == 0) m_style->Color = f.BkColor;
    if (!toc) return;
    toc->Style = m_style;
    toc->SetConfig(&m_config);
    toc->ApplyReadingBackground();

    const FontSetting &t = m_config.TocFont;
    TxTreeView *tree = toc->TreeView;
    tree->setFont(toQFont(t, tree->font()));
    tree->SetFontColor(textview::colorToQColor(static_cast<textview::TColor>(t.FontColor)));
    tree->SetColor(textview::colorToQColor(static_cast<textview::TColor>(t.BkColor)));
    if (t.BkType != 0) {
        tree->SetBkBmpMode(t.BkBmpMode);
        tree->SetBkImage(t.BkFileName);
    } else {
        tree->SetBkImage("");
    }
    // The cell of the reading font, for the catalog's missing characters.
    toc->QzWidth = m_style->Width;
    toc->QzHeight = m_style->Height;
}
