/*
 * Checks matchesWildcard and TFileListBox, the list of a folder's files whose names match a mask
 * of patterns separated by semicolons. The list sorts its names without regard to case and leaves
 * out hidden files, folders, broken links and files set as the board's own. It reads the folder at
 * first use and again only at Update. Names keep their bytes even when they are not UTF-8. The
 * fixture gives each test a fresh temporary folder and restores the working directory afterwards,
 * because a list that reads its folder makes that folder the current one.
 */
#include "content/folderlist.h"
#include "core/errors.h"
#include "core/filenames.h"
#include "core/inifile.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The saved path is put back in TearDown, so a test that leaves the temporary folder current
// cannot affect the tests after it.
class FolderList : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        saved = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(saved); }

    // Creates an empty file; the QFile closes it when it goes out of scope. A failed ASSERT here
    // returns only from the helper, not from the test.
    void touch(const QString& name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The folder with a trailing slash, as most tests hand it to ApplyFilePath.
    QString folder() const { return dir.path() + u'/'; }
    static QStringList items(TFileListBox& list) {
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names << list.Item(i);
        return names;
    }

    QTemporaryDir dir;
    QString saved;
};

} // namespace

// "img?" takes exactly one character, so "img10.png" fails. The leading space in " *.png" is part
// of the pattern. An empty pattern matches nothing. "*abd" must skip the first "ab" of "abcabd" to
// match.
TEST(Wildcard, MatchesWithoutRegardToCase) {
    EXPECT_TRUE(matchesWildcard(QStringLiteral("A.JPG"), QStringLiteral("*.jpg")));
    EXPECT_TRUE(matchesWildcard(QStringLiteral("img1.png"), QStringLiteral("img?.png")));
    EXPECT_FALSE(matchesWildcard(QStringLiteral("img10.png"), QStringLiteral("img?.png")));
    EXPECT_TRUE(matchesWildcard(QStringLiteral("a.jpeg"), QStringLiteral("*.jp*")));
    EXPECT_FALSE(matchesWildcard(QStringLiteral("b.png"), QStringLiteral(" *.png")));
    EXPECT_TRUE(matchesWildcard(QStringLiteral("abcabd"), QStringLiteral("*abd")));
    EXPECT_FALSE(matchesWildcard(QStringLiteral("a.jpg"), QString()));
}

// The star may match nothing, so ".JPG" matches "*.jpg", while "jpg" lacks the dot. Case folding
// reaches beyond ASCII (Ä against ä).
TEST(Wildcard, AStarAndAPlainEndingMatchesExactlyThatEnding) {
    EXPECT_TRUE(matchesWildcard(QStringLiteral(".JPG"), QStringLiteral("*.jpg")));
    EXPECT_FALSE(matchesWildcard(QStringLiteral("jpg"), QStringLiteral("*.jpg")));
    EXPECT_FALSE(matchesWildcard(QStringLiteral("a.jpg.txt"), QStringLiteral("*.jpg")));
    EXPECT_FALSE(matchesWildcard(QStringLiteral("a.jpeg"), QStringLiteral("*.jpg")));
    EXPECT_TRUE(matchesWildcard(QStringLiteral("Ärger.PNG"), QStringLiteral("*ärger.png")));
    EXPECT_TRUE(matchesWildcard(QStringLiteral("x"), QStringLiteral("*")));
    EXPECT_TRUE(matchesWildcard(QString(), QStringLiteral("*")));
    EXPECT_FALSE(matchesWildcard(QString(), QStringLiteral("*.a")));
}

// Each pattern adds its own matches: under "*.jpg;*.jp*" each jpg name matches twice and is listed
// twice, next to itself after sorting.
TEST_F(FolderList, SortsWithoutRegardToCaseAndListsOverlapsTwice) {
    touch(QStringLiteral("b.PNG"));
    touch(QStringLiteral("a.jpg"));
    touch(QStringLiteral("C.jpg"));
    TFileListBox list;
    list.setMask(QStringLiteral("*.jpg;*.png"));
    list.ApplyFilePath(folder());
    EXPECT_EQ(items(list), (QStringList{"a.jpg", "b.PNG", "C.jpg"}));

    // Changing the mask relists the same folder without another ApplyFilePath.
    list.setMask(QStringLiteral("*.jpg;*.jp*"));
    EXPECT_EQ(items(list), (QStringList{"a.jpg", "a.jpg", "C.jpg", "C.jpg"}));

    // The space after the semicolon stays in the second pattern, so no png file matches it.
    list.setMask(QStringLiteral("*.jpg; *.png"));
    EXPECT_EQ(items(list), (QStringList{"a.jpg", "C.jpg"}));

    list.setMask(QString());
    EXPECT_EQ(list.Count(), 0);
}

// '1' sorts before '2', so "img10.jpg" comes before "img2.jpg".
TEST_F(FolderList, DigitsCompareAsCharacters) {
    touch(QStringLiteral("img2.jpg"));
    touch(QStringLiteral("img10.jpg"));
    TFileListBox list;
    list.setMask(QStringLiteral("*.jpg"));
    list.ApplyFilePath(folder());
    EXPECT_EQ(items(list), (QStringList{"img10.jpg", "img2.jpg"}));
}

// A link to a regular file is kept; a folder named like a match, a hidden file and a dangling link
// are left out.
TEST_F(FolderList, LeavesOutHiddenFilesFoldersAndSpecialFiles) {
    touch(QStringLiteral("a.jpg"));
    touch(QStringLiteral(".hidden.jpg"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.jpg")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("a.jpg")),
                            dir.filePath(QStringLiteral("link.jpg"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")),
                            dir.filePath(QStringLiteral("dangling.jpg"))));
    TFileListBox list;
    list.setMask(QStringLiteral("*.jpg"));
    list.ApplyFilePath(folder());
    EXPECT_EQ(items(list), (QStringList{"a.jpg", "link.jpg"}));
}

// The board's own screenshot in the shown folder is no item; the same name elsewhere is one.
TEST_F(FolderList, LeavesOutTheBoardsOwnFiles) {
    touch(QStringLiteral("a.png"));
    touch(QStringLiteral("SCREENSHOT.PNG"));
    touch(QStringLiteral("screenshot.png"));
    const QString real = QFileInfo(dir.path()).canonicalFilePath() + u'/';
    TFileListBox list;
    list.setMask(QStringLiteral("*.png"));
    // Own files are given as canonical paths. Only the exact name is left out: "screenshot.png" in
    // other case stays.
    list.setOwnFiles({real + QStringLiteral("SCREENSHOT.PNG")});
    list.ApplyFilePath(folder());
    EXPECT_EQ(items(list), (QStringList{"a.png", "screenshot.png"}));

    TFileListBox other;
    other.setMask(QStringLiteral("*.png"));
    other.setOwnFiles({QStringLiteral("/elsewhere/SCREENSHOT.PNG")});
    other.ApplyFilePath(folder());
    EXPECT_EQ(other.Count(), 3);
}

// The first Count reads the folder, so b.jpg, created after ApplyFilePath but before that, is
// seen. a0.jpg, created after it, appears only after Update.
TEST_F(FolderList, ReadsAtFirstUseAndAgainOnlyAtRefresh) {
    touch(QStringLiteral("a.jpg"));
    TFileListBox list;
    list.setMask(QStringLiteral("*.jpg"));
    list.ApplyFilePath(folder());
    touch(QStringLiteral("b.jpg")); // before first use: seen
    EXPECT_EQ(list.Count(), 2);
    touch(QStringLiteral("a0.jpg"));
    EXPECT_EQ(list.Item(1), QStringLiteral("b.jpg"));
    list.Update();
    EXPECT_EQ(list.Item(1), QStringLiteral("a0.jpg"));
    // After Update the order is a.jpg, a0.jpg, b.jpg. IndexOf ignores case but compares whole
    // names, so "b" gives -1.
    EXPECT_EQ(list.IndexOf(QStringLiteral("B.JPG")), 2);
    EXPECT_EQ(list.IndexOf(QStringLiteral("b")), -1);
    // Reading the folder left it as the current directory.
    EXPECT_EQ(QDir::currentPath() + u'/', folder());
}

TEST_F(FolderList, FolderWithOrWithoutFinalSlashIsTheSame) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("show")));
    QFile(dir.filePath(QStringLiteral("show/x.jpg"))).open(QIODevice::WriteOnly);
    TFileListBox a, b;
    a.setMask(QStringLiteral("*.jpg"));
    b.setMask(QStringLiteral("*.jpg"));
    a.ApplyFilePath(folder() + QStringLiteral("show/"));
    b.ApplyFilePath(folder() + QStringLiteral("show"));
    EXPECT_EQ(a.Directory(), b.Directory());
    EXPECT_EQ(items(b), QStringList{QStringLiteral("x.jpg")});
}

// Item with an index past the end raises EListError naming the index. A folder that does not exist
// raises EInOutError at ApplyFilePath.
TEST_F(FolderList, OutOfRangeAndMissingFoldersRaise) {
    TFileListBox list;
    list.setMask(QStringLiteral("*.jpg"));
    list.ApplyFilePath(folder());
    try {
        list.Item(3);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("List index out of bounds (3)"));
    }
    EXPECT_THROW(list.ApplyFilePath(folder() + QStringLiteral("missing/")), EInOutError);

    // A folder that vanishes after use keeps the names of the last read.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("share")));
    QFile(dir.filePath(QStringLiteral("share/a.jpg"))).open(QIODevice::WriteOnly);
    TFileListBox share;
    share.setMask(QStringLiteral("*.jpg"));
    share.ApplyFilePath(folder() + QStringLiteral("share/"));
    ASSERT_EQ(share.Count(), 1);
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("share"))).removeRecursively());
    // Update raises, yet the names already read remain.
    EXPECT_THROW(share.Update(), EInOutError);
    EXPECT_EQ(share.Count(), 1);
}

// A name stored in Latin-1 (not valid UTF-8) keeps its bytes from the listing to every file
// operation, and reads as a person expects where it is shown or named in a playlist.
TEST_F(FolderList, NamesThatAreNotUtf8OpenTheFileTheyName) {
    const QByteArray folderBytes = QFile::encodeName(folder());
    // Creates the file through the raw name bytes, with O_EXCL, so each of the three names must be
    // a file of its own.
    const auto create = [&](const QByteArray& name, const QByteArray& content) {
        const int fd = ::open((folderBytes + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << name.toStdString();
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    };
    // A small PNG made in memory; reading it back through the listed name proves that the name
    // opened the right file.
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(qRgb(0, 200, 0));
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    create("caf\xe9.png", png);
    create("caf\xc3\xa9.url", "[InternetShortcut]\r\nURL=http://127.0.0.1/utf8\r\n");
    create("caf\xe9.url", "[InternetShortcut]\r\nURL=http://127.0.0.1/latin1\r\n");

    TFileListBox list;
    list.setMask(QStringLiteral("caf*"));
    list.ApplyFilePath(folder());
    ASSERT_EQ(list.Count(), 3);
    QStringList shown;
    for (int i = 0; i < list.Count(); ++i) {
        const QString path = folder() + list.Item(i);
        shown << displayFileName(list.Item(i));
        // The full path encodes to the folder's bytes followed by the name's original bytes: the
        // name survives the round trip through QString.
        EXPECT_EQ(encodeFileName(path), folderBytes + encodeFileName(list.Item(i)));
        if (path.endsWith(".png")) {
            EXPECT_EQ(encodeFileName(list.Item(i)), QByteArray("caf\xe9.png"));
            const int fd = ::open(encodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            QFile file;
            ASSERT_TRUE(file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
            EXPECT_EQ(file.readAll(), png);
        }
    }
    // Both .url files read as "café.url" where they are shown, though they are two files.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QString::fromUtf8("café.png"), QString::fromUtf8("café.url"),
                                  QString::fromUtf8("café.url")}));

    // Each shortcut reads its own file, the UTF-8 one and the Latin-1 one alike.
    QStringList urls;
    // Each shortcut's URL differs, so the sorted pair proves that each name opened its own file.
    for (int i = 0; i < list.Count(); ++i)
        if (list.Item(i).endsWith(".url"))
            urls << TIniFile(folder() + list.Item(i))
                        .ReadString("InternetShortcut", "URL", "about:blank");
    urls.sort();
    EXPECT_EQ(urls, (QStringList{"http://127.0.0.1/latin1", "http://127.0.0.1/utf8"}));

    // A playlist written on another system names the file as it reads.
    const int index = list.IndexOf(QString::fromUtf8("CAFÉ.PNG"));
    ASSERT_GE(index, 0);
    EXPECT_EQ(encodeFileName(list.Item(index)), QByteArray("caf\xe9.png"));
}
