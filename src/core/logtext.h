#pragma once

#include <QString>

// Names and texts that reach ERROR.LOG and the journal come partly from outside (file names in the
// shown folder, messages of libraries that read its files). A line break or terminal control in
// such a text must not start a line of its own that looks like one of the board's: each control
// character becomes a visible escape, "\n" for a line feed, "\r", "\t", and "\xNN" or "\uNNNN"
// for the others (C0, DEL, C1, and the Unicode line and paragraph separators).
QString escapeControlCharacters(const QString& text);

// The same, but carriage returns and line feeds are kept: for a text the board itself has split
// into lines.
QString escapeControlCharactersButLineBreaks(const QString& text);
