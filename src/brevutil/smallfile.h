#pragma once

#include <QByteArray>
#include <optional>

// The board's one reader of whole files. Files come from places the board does not control (a
// shared pictures folder above all), so every read has a limit that is checked before reading,
// from the size the system reports, and again while reading, because /proc files report size 0
// and a file may grow while it is read. The file is opened without waiting: a FIFO or a device
// dropped where a file was expected is refused at once instead of holding the thread until a
// writer comes.
struct BoundedRead {
    enum class Status {
        Read,       // bytes holds the whole file
        Missing,    // it cannot be opened; error holds the system's reason
        NotRegular, // a FIFO, device or socket
        TooLarge,   // more than the limit; bytes is empty
        Failed,     // opened, but a read failed; error holds the system's reason
    };
    Status status = Status::Missing;
    QByteArray bytes;
    int error = 0;
    qint64 reportedSize = 0; // the size the system gave when the file was opened
    bool ok() const { return status == Status::Read; }
};

// The whole file named by its bytes, if it holds at most maxBytes. A folder fails at its first read
// (EISDIR).
BoundedRead readBoundedFile(const QByteArray& path, qint64 maxBytes);

// Enough for any settings or system file the board reads.
inline constexpr qint64 kSmallFileLimit = qint64(16) << 20;

// The whole content of a small file (at most kSmallFileLimit bytes). Nothing when it cannot be
// opened, is not a regular file or is larger, so that a missing file is told from an empty one; a
// read that fails (a folder, at once) gives an empty file.
std::optional<QByteArray> readSmallFile(const QByteArray& path);
