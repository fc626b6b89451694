#include "core/errorlog.h"
#include "core/errors.h"
#include "core/logtext.h"
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

TEST(ErrorLog, ALockHeldByAnotherWriterIsWaitedForOnlyUntilTheDeadline) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ERROR.LOG"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // A description of its own, as another program's would be: its flock excludes the log's.
    const int holder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // The write gives up (CTest's time-out would catch one that waits for ever) and writes nothing.
    EXPECT_THROW(appendLogLine(path, QStringLiteral("given up"), QDate(2014, 12, 8), {}),
                 EInOutError);
    EXPECT_EQ(QFile(path).size(), 0);

    ::close(holder);
    appendLogLine(path, QStringLiteral("written"), QDate(2014, 12, 8), {});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("12/8/2014,written\r\n"));
}

// A file name from the folder may hold a line break: it must not forge a line of its own.
TEST(ErrorLog, ControlCharactersFromOutsideAreShownNotObeyed) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ERROR.LOG"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const QString name = QStringLiteral("On Item: /show/a\n12/8/2014,CLOSED\r\x1b[2J\u2028.jpg");
    appendLogLine(path, escapeControlCharacters(name), QDate(2014, 12, 8), {});
    // The board's own line breaks still continue the line; a terminal escape is shown.
    appendLogLine(path, QStringLiteral("first\r\nsecond\x07"), QDate(2014, 12, 8), {});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              QByteArray("12/8/2014,On Item: /show/a\\n12/8/2014,CLOSED\\r\\x1b[2J\\u2028.jpg\r\n"
                         "12/8/2014,first\r\nsecond\\x07\r\n"));
}
