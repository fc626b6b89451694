#include "brevutil/smallfile.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(BrevUtilSmallFile, ReadsToTheEndWhateverSizeTheSystemReports) {
    // /proc reports size 0 for its files; the content comes whole all the same.
    const QByteArray status = readSmallFile("/proc/self/status").value_or(QByteArray());
    EXPECT_TRUE(status.startsWith("Name:\t")) << status.left(40).toStdString();
    EXPECT_TRUE(status.contains("\nPid:\t")) << status.toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray content;
    for (int i = 0; i < 3000; ++i)
        content += QByteArray::number(i) + '\0';
    const QByteArray path = QFile::encodeName(dir.filePath("many blocks"));
    QFile file(QString::fromLocal8Bit(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    EXPECT_EQ(readSmallFile(path), content);
}

TEST(BrevUtilSmallFile, AMissingFileIsToldFromAnEmptyOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(readSmallFile(QFile::encodeName(dir.filePath("missing"))), std::nullopt);
    EXPECT_EQ(readSmallFile(QByteArray()), std::nullopt);
    QFile empty(dir.filePath("empty"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(readSmallFile(QFile::encodeName(empty.fileName())), QByteArray());
    // A folder opens but reads nothing.
    EXPECT_EQ(readSmallFile(QFile::encodeName(dir.path())), QByteArray());
}

// Files in a shared folder are written by others: the limit holds whatever size the system
// reports, and nothing a writer can put there makes the read wait.
TEST(BoundedReadTest, LimitsHoldBeforeAndWhileReadingAndNothingWaitsForAWriter) {
    QTemporaryDir dir;
    const QByteArray sparse = QFile::encodeName(dir.filePath("big.url"));
    {
        QFile f(QString::fromUtf8(sparse));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(1) << 30)); // a gigabyte that takes no disk
    }
    EXPECT_EQ(readBoundedFile(sparse, 65536).status, BoundedRead::Status::TooLarge);

    // /proc reports size 0: the limit is found while reading.
    const BoundedRead proc = readBoundedFile("/proc/self/maps", 16);
    EXPECT_EQ(proc.status, BoundedRead::Status::TooLarge);
    EXPECT_TRUE(proc.bytes.isEmpty());

    const QByteArray exact = QFile::encodeName(dir.filePath("exact"));
    {
        QFile f(QString::fromUtf8(exact));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 'x'));
    }
    EXPECT_EQ(readBoundedFile(exact, 100).bytes.size(), 100);
    EXPECT_EQ(readBoundedFile(exact, 99).status, BoundedRead::Status::TooLarge);

    // A FIFO with no writer would block an ordinary open for ever.
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo.rtf"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_EQ(readBoundedFile(fifo, 65536).status, BoundedRead::Status::NotRegular);
    EXPECT_EQ(readSmallFile(fifo), std::nullopt);
}
