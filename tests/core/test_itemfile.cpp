/*
 * Tests of share::checkItemFile and its path helpers: a name from a show folder is judged Ready,
 * Arriving or Missing by where its real path lands, whether it is a file and how recently it was
 * modified compared with a given now. writeAt stamps exact modification times, so the timing rules
 * are checked against a fixed moment instead of the machine's clock, and stampOf is checked to
 * change when a file does.
 */
#include "core/itemfile.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fixed moment, far from the machine's clock.
constexpr qint64 kWritten = 1'600'000'000'000; // ms since the epoch

// Writes a small file and sets both its access and its modification time to modifiedMs. utimensat
// takes seconds plus nanoseconds, so 1,600,000,000,005 ms becomes {1600000000, 5000000}.
void writeAt(const QString& path, qint64 modifiedMs) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("picture");
    f.close();
    const struct timespec times[2] = {{modifiedMs / 1000, (modifiedMs % 1000) * 1000000},
                                      {modifiedMs / 1000, (modifiedMs % 1000) * 1000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

// link.jpg points at a file outside the show folder, in.jpg at a file inside it, and sub holds a
// nested item.
TEST(ItemFile, OnlyFilesOfTheFolderThatStandStillAreShown) {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("show")) + u'/';
    ASSERT_TRUE(QDir().mkpath(folder));
    writeAt(folder + QStringLiteral("a.jpg"), kWritten);
    writeAt(root.filePath(QStringLiteral("secret.jpg")), kWritten);
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("secret.jpg")),
                            folder + QStringLiteral("link.jpg")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("a.jpg"), folder + QStringLiteral("in.jpg")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("sub")));
    writeAt(folder + QStringLiteral("sub/c.rtf"), kWritten);

    const auto state = [&](const QString& name, bool allowLinks, qint64 now) {
        return share::checkItemFile(folder, name, allowLinks, now).state;
    };
    using S = share::ItemFileState;
    const qint64 later = kWritten + 10000;
    EXPECT_EQ(state(QStringLiteral("a.jpg"), false, later), S::Ready);
    EXPECT_EQ(state(QStringLiteral("sub/c.rtf"), false, later), S::Ready);
    EXPECT_EQ(state(QStringLiteral("in.jpg"), false, later), S::Ready) << "a link inside is fine";
    // Out of the folder: by a link unless the owner allows links, by "../" never.
    EXPECT_EQ(state(QStringLiteral("link.jpg"), false, later), S::Missing);
    EXPECT_EQ(state(QStringLiteral("link.jpg"), true, later), S::Ready);
    EXPECT_EQ(state(QStringLiteral("../secret.jpg"), true, later), S::Missing);
    EXPECT_EQ(state(QStringLiteral("sub/../../secret.jpg"), true, later), S::Missing);
    EXPECT_EQ(state(QStringLiteral("missing.jpg"), false, later), S::Missing);
    EXPECT_EQ(state(QStringLiteral("sub"), false, later), S::Missing) << "a folder is no item";

    // Still being written: modified within the last two seconds.
    EXPECT_EQ(state(QStringLiteral("a.jpg"), false, kWritten + 1999), S::Arriving);
    EXPECT_EQ(state(QStringLiteral("a.jpg"), false, kWritten + 2000), S::Ready);
    // A share whose clock runs a little ahead looks like a write in progress; far ahead, not.
    EXPECT_EQ(state(QStringLiteral("a.jpg"), false, kWritten - 30000), S::Arriving);
    EXPECT_EQ(state(QStringLiteral("a.jpg"), false, kWritten - 3600000), S::Ready);

    // A file that changes between two looks has another stamp.
    const share::FileStamp before =
        share::checkItemFile(folder, QStringLiteral("a.jpg"), false, later).stamp;
    EXPECT_EQ(share::stampOf(folder + QStringLiteral("a.jpg")), before);
    writeAt(folder + QStringLiteral("a.jpg"), kWritten + 5);
    EXPECT_NE(share::stampOf(folder + QStringLiteral("a.jpg")), before);
}

// realPathInside compares whole path components: /srv/showroom is not inside /srv/show though it
// shares the prefix, and the root contains everything. nameStaysInside resolves "." and ".." in
// the name's text against the folder.
TEST(ItemFile, PathsInsideAFolderEndAtAWholeName) {
    EXPECT_TRUE(share::realPathInside("/srv/show/a.jpg", "/srv/show"));
    EXPECT_FALSE(share::realPathInside("/srv/showroom/a.jpg", "/srv/show"));
    EXPECT_FALSE(share::realPathInside("/srv", "/srv/show"));
    EXPECT_TRUE(share::realPathInside("/a.jpg", "/"));
    EXPECT_TRUE(share::nameStaysInside(QStringLiteral("/srv/show/"), QStringLiteral("./a/../b")));
    EXPECT_FALSE(share::nameStaysInside(QStringLiteral("/srv/show/"), QStringLiteral("..")));
}
