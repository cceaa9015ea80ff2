#pragma once
// The font names the collections and the settings use ("宋体", "MS Sans Serif", "Arial") come from
// another platform. They are mapped once, at start, to faces that exist here.

namespace platform {

// Installs the substitutions in Qt's font database. Needs a QGuiApplication; safe to call twice.
void installFontSubstitutions();

} // namespace platform
