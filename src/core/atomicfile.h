#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at path with bytes so that a reader sees either the old file or the whole new
// one, never a part: the bytes go to a temporary file in the same folder, are flushed to the disk,
// and the temporary file is renamed over path. The temporary file's name begins with path's name
// and a dot, so a collector that reads only the final name never picks it up.
//
// Raises EInOutError with the system's reason when the file cannot be written; the temporary file
// is then removed and path left as it was.
void writeFileAtomically(const QString& path, const QByteArray& bytes);
