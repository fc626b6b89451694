#pragma once

#include "captions/rtfreader.h"
#include <QByteArrayView>
#include <QtGlobal>

class QTextDocument;

// How a caption file becomes the overlay's document.

// Replaces the document's content with the paragraphs, tables and pictures read from an RTF file.
// Sizes become pixels at 96 dots per inch (a 12-point font is 16 pixels high), so the caption
// looks the same on every screen before the overlay scales it. Pictures are decoded by the
// board's own decoders within their limits, and all of a caption's pictures together within
// maxCaptionPicturePixels; a picture beyond them keeps its place as empty space.
void fillCaptionDocument(QTextDocument& document, const RtfDocument& rtf);

// Most pixels a caption's pictures have together (128 MiB decoded).
inline constexpr qint64 maxCaptionPicturePixels = qint64(1) << 25;

// Replaces the document's content with plain text, one paragraph per line; a final line end
// adds no empty line.
void fillPlainCaption(QTextDocument& document, const QString& text);

// Most characters a caption lays out, counting one for each paragraph and table cell too. A caption
// is a few lines over a picture; laying out a long text takes seconds on a small board, and the
// overlay lays it out on the user-interface thread at every item that shows it.
inline constexpr qsizetype maxCaptionCharacters = 20000;

// The characters laid out for an RTF caption, by the count above.
qsizetype captionCharacters(const RtfDocument& rtf);

enum class CaptionLoad { Loaded, Unreadable, TooLong };

// Reads a caption file's bytes into the document: as RTF, or, when the RTF reader rejects them,
// as plain text. Unreadable when they are neither, TooLong past maxCaptionCharacters; the document
// is then left as it was.
CaptionLoad loadCaptionDocument(QTextDocument& document, QByteArrayView bytes);
