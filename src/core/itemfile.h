#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// What the board may take from the shown folder. The folder is written by other people: whoever
// writes there chooses what is shown from the folder, and nothing more. A name that climbs out of
// the folder ("../") never counts; a symbolic link whose target lies outside the folder counts as
// a missing file unless the owner allows such links in config.ini. A file that is still being
// written (copied over a slow share, say) is not there yet: it is skipped as a missing file,
// quietly, and shown once it has stood still.
namespace share {

// A file's size and modification time, to tell whether it changed between two looks.
struct FileStamp {
    qint64 size = -1;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

enum class ItemFileState { Ready, Missing, Arriving };

struct ItemFileCheck {
    ItemFileState state = ItemFileState::Missing;
    FileStamp stamp;
};

// How long a file must have stood still to be shown.
inline constexpr qint64 kSettleMs = 2000;

// True when a file modified at modifiedMs may still be being written at nowMs (both since the
// epoch): modified within the last kSettleMs. A time further ahead than a minute is a clock that
// differs from this machine's, not a write in progress.
bool recentlyModified(qint64 modifiedMs, qint64 nowMs);

// True when realPath (symbolic links resolved) is realFolder or lies beneath it.
bool realPathInside(const QByteArray& realPath, const QByteArray& realFolder);

// True when folder + name, read as written (before any link is followed), stays inside folder.
bool nameStaysInside(const QString& folder, const QString& name);

// What the rules say of folder + name (folder ends in "/"), looked at on the share's worker:
// Missing when it is not a regular file, its name climbs out of the folder, it is a link out of
// the folder and allowOutsideLinks is off, or the share does not tell in time. readStart: its
// first bytes must arrive in time too, for a caller that reads it where it may not wait.
ItemFileCheck checkItemFile(const QString& folder, const QString& name, bool allowOutsideLinks,
                            qint64 nowMs, bool readStart = false);

// The file's stamp now; nothing when it is gone or the share does not tell in time.
std::optional<FileStamp> stampOf(const QString& path);

} // namespace share
