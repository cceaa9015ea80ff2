#pragma once
// The numbered interface texts: every caption, hint, default font name and short message the
// program sets at run time comes from this table, by number.

#include <string>

constexpr int UiStringCount = 56;

// Fills the table (CP936) once; called first thing at program entry. Later calls do nothing.
void FillUiStrings();
// Entry n as CP936 bytes; an index outside 0..55 gives an empty string. Fills the table on first
// use, so widget-free code (the command-line tool, the tests) needs no start-up call.
std::string UiString(int n);
