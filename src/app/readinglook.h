#pragma once
// The reading and catalog fonts and backgrounds: the shared style of the reading windows, the
// font and background commands, and the routine that pushes the settings into the style, the
// catalog window and, through it, the open reading windows.

#include "settings/cfg.h"

#include <functional>

class FTocTree;
class QDialog;
class QFont;
class QWidget;
namespace textview {
class TDVStyle;
}

class FReadingLook {
public:
    // The style is made at once, with its body style, and lives as long as owner.
    FReadingLook(QWidget &owner, FMyConfig &config);

    // The shared style of every reading window; never null.
    textview::TDVStyle *Style() const { return m_style; }
    // The number of the body text style in Style(), which the reading windows write in.
    int BodyStyleNo() const;

    // The font command on one of the two fonts of the settings: runs the dialog on it and, when
    // not cancelled, saves the settings and applies them to toc.
    void ChangeFont(FontSetting &setting, const std::function<bool(QFont &font)> &runDialog,
                    FTocTree *toc);
    // The background command of the reading windows or of the catalog; the dialog saves the
    // settings itself when accepted.
    void ChangeBackground(bool forCatalog, const std::function<int(QDialog &dialog)> &runDialog,
                          FTocTree *toc);
    // The reading font and background into the style and, when there is one, the catalog window
    // (which passes the background on to the reading windows); the catalog's font, colours and
    // picture into its tree.
    void Apply(FTocTree *toc);

private:
    QWidget &m_owner;
    FMyConfig &m_config;
    textview::TDVStyle *m_style = nullptr;
};
