#pragma once
// The text view's cursor table: cursor ids as the style component stores them.

#include <QCursor>

namespace textview {

constexpr int crDefault = 0;
constexpr int crIBeam = -4;
constexpr int crJumpCursor = 101; // the pointing hand shown over links

// The cursor for an id; unknown ids give the arrow. Needs a QGuiApplication.
QCursor cursorForId(int id);

} // namespace textview
