/*
 * Tests of the settings reader. Each test writes raw bytes to one settings file in a fresh
 * temporary folder, builds a TIniFile over it with a fixed clock and adjustable regional formats,
 * and checks what the read methods return. A TIniFile is expected to look at the file again on
 * every call, so tests rewrite or remove the file between reads of one object; only a pinned copy
 * answers from a single earlier read. The helpers value and integer wrap one key line in a [MAIN]
 * section, so most cases are a single line of file text.
 */
#include "core/inifile.h"
#include "core/shareaccess.h"
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <future>
#include <gtest/gtest.h>

namespace {

// Fixture with one temporary folder and one settings path; write truncates and refills that same
// file, so every reader a test builds from it sees the latest bytes.
class IniFile : public ::testing::Test {
  protected:
    // If the folder could not be made, every path below would point nowhere, so the test stops
    // here.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path() const { return dir.filePath(QStringLiteral("settings.ini")); }

    // The bytes reach the disk exactly as given, with no encoding or line-end change, so a test
    // controls the byte-order mark and line ends itself. Truncate matters when a shorter text
    // replaces a longer one.
    TIniFile write(const QByteArray& bytes) {
        QFile f(path());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        return TIniFile(path(), clock, regional);
    }

    // A fixed noon moment keeps results independent of the machine's clock. The regional formats
    // are a fixture member because the reader follows them: a later change to their settings shows
    // in the next read of an existing reader.
    const TFixedClock clock{QDateTime(QDate(2026, 6, 15), QTime(12, 0))};
    TFixedRegionalFormats regional;

    // Puts the line as the only line of a [MAIN] section with CRLF ends and reads Key as text. The
    // fallback "<default>" tells a missing key apart from a key whose value is empty.
    QString value(const QByteArray& line, const QString& fallback = QStringLiteral("<default>")) {
        return write("[MAIN]\r\n" + line + "\r\n")
            .ReadString(QStringLiteral("MAIN"), QStringLiteral("Key"), fallback);
    }

    // -777 is a fallback that no tested text converts to, so any rejected text shows up as -777.
    int integer(const QByteArray& text, int fallback = -777) {
        return write("[MAIN]\r\nKey=" + text + "\r\n")
            .ReadInteger(QStringLiteral("MAIN"), QStringLiteral("Key"), fallback);
    }

    QTemporaryDir dir;
};

// Date-time values here count days, so one millisecond is 1/86400000 of a day; it is the tolerance
// when comparing times.
constexpr double oneMs = 1.0 / 86400000.0;

} // namespace

// A missing file reads like a file without the section or key. ReadSection also clears the list it
// is handed, which is why the stale entry must be gone afterwards.
TEST_F(IniFile, MissingFileSectionOrKeyGiveTheDefault) {
    const TIniFile none(dir.filePath(QStringLiteral("absent.ini")));
    EXPECT_EQ(none.ReadString(QStringLiteral("MAIN"), QStringLiteral("Key"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(none.ReadInteger(QStringLiteral("MAIN"), QStringLiteral("Key"), 5), 5);
    EXPECT_FALSE(none.SectionExists(QStringLiteral("MAIN")));
    QStringList keys{QStringLiteral("stale")};
    none.ReadSection(QStringLiteral("MAIN"), keys);
    EXPECT_TRUE(keys.isEmpty());

    const TIniFile ini = write("[Other]\r\nKey=1\r\n");
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("MAIN"), QStringLiteral("Key"), 5), 5);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Other"), QStringLiteral("Nope"), 5), 5);
}

// Section and key lookup ignores case, and the spaces and tab around both the key and the value
// are cut, so "  NextImageTimer = 8000 \t" reads as 8000.
TEST_F(IniFile, NamesIgnoreCaseAndBlanksAroundNamesAndValuesAreDropped) {
    const TIniFile ini = write("[main]\r\n  NextImageTimer = 8000 \t\r\n");
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("MAIN"), QStringLiteral("nextimagetimer"), 0), 8000);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("NEXTIMAGETIMER"), 0), 8000);
}

// Quotes are removed only as a matching pair at both ends; a lone quote or a mismatched pair stays
// part of the value.
TEST_F(IniFile, ValueTextRules) {
    EXPECT_EQ(value("Key=\"D:/Show/\""), QStringLiteral("D:/Show/"));
    EXPECT_EQ(value("Key='single'"), QStringLiteral("single"));
    EXPECT_EQ(value("Key=\"mixed'"), QStringLiteral("\"mixed'"));
    EXPECT_EQ(value("Key=\""), QStringLiteral("\""));
    // No trailing comments: the rest of the line is the value.
    EXPECT_EQ(value("Key=1 ; off"), QStringLiteral("1 ; off"));
    // The key ends at the first "=", so any later "=" belongs to the value.
    EXPECT_EQ(value("Key=a=b"), QStringLiteral("a=b"));
    // An empty value exists and is empty; the default is not used.
    EXPECT_EQ(value("Key="), QString());
    // A line without "=" is not a key.
    EXPECT_EQ(value("Key"), QStringLiteral("<default>"));
    // At most 2047 characters.
    EXPECT_EQ(value("Key=" + QByteArray(3000, 'x')).size(), 2047);
}

// Accepted forms: an optional sign, then decimal, or hex led by 0x, 0X, $ or a bare x. Hex is read
// as 32 bits, so $FFFFFFFF wraps to -1, while leading zeros add no width, so $000000000001 is 1.
// Decimal beyond the int range fails.
TEST_F(IniFile, IntegerForms) {
    EXPECT_EQ(integer("8000"), 8000);
    EXPECT_EQ(integer("  +12"), 12);
    EXPECT_EQ(integer("-12"), -12);
    EXPECT_EQ(integer("0x1F40"), 8000);
    EXPECT_EQ(integer("0X1f40"), 8000);
    EXPECT_EQ(integer("$1F40"), 8000);
    EXPECT_EQ(integer("x10"), 16);
    EXPECT_EQ(integer("-$10"), -16);
    EXPECT_EQ(integer("$FFFFFFFF"), -1);
    EXPECT_EQ(integer("$000000000001"), 1);
    EXPECT_EQ(integer("2147483647"), 2147483647);
    EXPECT_EQ(integer("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(integer("00"), 0);

    // Each of these gives the fallback: trailing text, a bare sign or prefix, out-of-range values,
    // fractions, a space after the sign, and words.
    for (const char* bad : {"8000 ms", "", "+", "-", "$", "0x", "2147483648", "-2147483649",
                            "$100000000", "1.5", "- 5", "true", "12a"})
        EXPECT_EQ(integer(bad), -777) << bad;
    // Blanks around a value in the file are dropped before it is converted; a text handed to the
    // conversion itself may lead with spaces only.
    EXPECT_EQ(integer("8000 "), 8000);
    // tryStrToInt gives an empty result on failure. It accepts only leading spaces, so a trailing
    // space or a leading tab fails there, although the file reader trims both before converting.
    EXPECT_FALSE(tryStrToInt(QStringLiteral("8000 ")));
    EXPECT_FALSE(tryStrToInt(QStringLiteral("\t5")));
    EXPECT_EQ(tryStrToInt(QStringLiteral("  5")), 5);
}

// ReadBool goes through the integer conversion: any nonzero number is true and zero is false. Text
// that is no number gives the fallback, so "true" with fallback false reads false and "yes" with
// fallback true reads true.
TEST_F(IniFile, SwitchesAreNumbers) {
    auto flag = [&](const QByteArray& text, bool fallback) {
        return write("[MAIN]\r\nKey=" + text + "\r\n")
            .ReadBool(QStringLiteral("MAIN"), QStringLiteral("Key"), fallback);
    };
    EXPECT_TRUE(flag("1", false));
    EXPECT_TRUE(flag("-1", false));
    EXPECT_TRUE(flag("42", false));
    EXPECT_TRUE(flag("0x1", false));
    EXPECT_TRUE(flag("2", false));
    EXPECT_FALSE(flag("0", true));
    EXPECT_FALSE(flag("00", true));
    EXPECT_FALSE(flag("true", false));
    EXPECT_TRUE(flag("yes", true));
    EXPECT_FALSE(flag("", false));
}

// A header with no keys under it does not count as an existing section. Comment lines and lines
// without "=" are left out of the key list, while a key with an empty value is listed.
TEST_F(IniFile, SectionsListKeysInFileOrderAndNeedAKeyToExist) {
    const TIniFile ini = write("top=ignored\r\n"
                               "[HOLIDAYS]\r\n"
                               "[Items]\r\n"
                               "; a comment\r\n"
                               "b=2\r\n"
                               "not a key\r\n"
                               "a=1\r\n"
                               "c=\r\n"
                               "[Next]\r\n"
                               "d=4\r\n");
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("HOLIDAYS")));
    QStringList keys;
    ini.ReadSection(QStringLiteral("holidays"), keys);
    EXPECT_TRUE(keys.isEmpty());
    ini.ReadSection(QStringLiteral("ITEMS"), keys);
    EXPECT_EQ(keys, (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("Next")));
    // Lines before the first header belong to no section.
    EXPECT_EQ(ini.ReadString(QString(), QStringLiteral("top"), QStringLiteral("d")),
              QStringLiteral("d"));
}

// The first matching key wins. A second header equal to the first apart from case is not merged
// with it, so j under [a] is not found through A.
TEST_F(IniFile, FirstOfTwoEqualSectionsOrKeysCounts) {
    const TIniFile ini = write("[A]\r\nk=1\r\nk=2\r\n[a]\r\nk=3\r\nj=4\r\n");
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("A"), QStringLiteral("k"), 0), 1);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("A"), QStringLiteral("j"), 0), 0);
}

// The encoding is chosen from the bytes: UTF-16LE by its byte-order mark, UTF-8 with or without
// its mark, and otherwise Windows-1252, where 0x80 is the euro sign.
TEST_F(IniFile, EncodingsAndLineEnds) {
    // UTF-16LE with its byte-order mark.
    QByteArray utf16("\xFF\xFE", 2);
    const QString text = QStringLiteral("[MAIN]\r\nKey=Grüße\r\n");
    // The string's UTF-16 code units are appended as they sit in memory, which on a little-endian
    // host is the UTF-16LE order the mark announces.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    EXPECT_EQ(write(utf16).ReadString(QStringLiteral("MAIN"), QStringLiteral("Key"), {}),
              QStringLiteral("Grüße"));
    // UTF-8 with and without a byte-order mark, LF line ends.
    EXPECT_EQ(write("\xEF\xBB\xBF[MAIN]\nKey=Grüße\n")
                  .ReadString(QStringLiteral("MAIN"), QStringLiteral("Key"), {}),
              QStringLiteral("Grüße"));
    // A last line without a line end still counts.
    EXPECT_EQ(
        write("[MAIN]\nKey=Grüße").ReadString(QStringLiteral("MAIN"), QStringLiteral("Key"), {}),
        QStringLiteral("Grüße"));
    // Not UTF-8: Windows-1252, as written by boards on Windows.
    EXPECT_EQ(write("[MAIN]\r\nKey=Gr\xFC\xDF"
                    "e \x80\r\n")
                  .ReadString(QStringLiteral("MAIN"), QStringLiteral("Key"), {}),
              QStringLiteral("Grüße €"));
}

// Nothing is cached between reads: a rewrite is seen at once, and a removed file reads as missing,
// giving the default.
TEST_F(IniFile, EveryReadSeesTheFileAsItIsNow) {
    const TIniFile ini = write("[MAIN]\r\nKey=1\r\n");
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("MAIN"), QStringLiteral("Key"), 0), 1);
    write("[MAIN]\r\nKey=2\r\n");
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("MAIN"), QStringLiteral("Key"), 0), 2);
    QFile::remove(path());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("MAIN"), QStringLiteral("Key"), 0), 0);
}

// Date and time text is parsed with the regional formats. Values count days, so 10:30 lies 10.5/24
// of a day past the date. "noon" after the date adds no time, a bare "9" reads as 9:00, and
// "25:00", an empty value and a missing key give the fallback.
TEST_F(IniFile, DateTimesAndTimesFollowTheRegionalFormats) {
    const TIniFile ini = write("[I]\r\n"
                               "dt=3/4/2015 10:30\r\n"
                               "noon=3/4/2015 noon\r\n"
                               "late=11:59pm\r\n"
                               "midnight=12:00am\r\n"
                               "nine=9\r\n"
                               "bad=25:00\r\n"
                               "empty=\r\n");
    const QString I = QStringLiteral("I");
    // The date's day count is the base that the times are added to.
    const double base = dateToDateTime(QDate(2015, 3, 4));
    EXPECT_NEAR(ini.ReadDateTime(I, QStringLiteral("dt"), -1), base + 10.5 / 24, oneMs);
    EXPECT_DOUBLE_EQ(ini.ReadDateTime(I, QStringLiteral("noon"), -1), base);
    EXPECT_NEAR(ini.ReadTime(I, QStringLiteral("late"), -1), (23 * 60 + 59) / 1440.0, oneMs);
    EXPECT_DOUBLE_EQ(ini.ReadTime(I, QStringLiteral("midnight"), -1), 0.0);
    EXPECT_NEAR(ini.ReadTime(I, QStringLiteral("nine"), -1), 9 / 24.0, oneMs);
    EXPECT_DOUBLE_EQ(ini.ReadTime(I, QStringLiteral("bad"), -1), -1);
    EXPECT_DOUBLE_EQ(ini.ReadTime(I, QStringLiteral("empty"), -1), -1);
    EXPECT_DOUBLE_EQ(ini.ReadDateTime(I, QStringLiteral("missing"), -1), -1);

    // Switching to day-first formats after the reader exists changes how the same text reads:
    // 3/4/2015 becomes the 3rd of April.
    RegionalSettings dayFirst;
    dayFirst.shortDateFormat = QStringLiteral("d/M/yyyy");
    regional.settings = dayFirst;
    EXPECT_NEAR(ini.ReadDateTime(I, QStringLiteral("dt"), -1),
                dateToDateTime(QDate(2015, 4, 3)) + 10.5 / 24, oneMs);
}

// pinned() gives a copy that answers from one read of the file; the original reader still reads
// the file anew on every call.
TEST_F(IniFile, APinnedCopyAnswersFromOneReadWhileTheFileItselfIsReadAnew) {
    const TIniFile file = write("[MAIN]\r\nKey=first\r\n");
    const TIniFile pinned = file.pinned();
    write("[OTHER]\r\nKey=second\r\n");
    EXPECT_EQ(pinned.ReadString(QStringLiteral("MAIN"), QStringLiteral("Key"), QString()),
              QStringLiteral("first"));
    EXPECT_FALSE(pinned.SectionExists(QStringLiteral("OTHER")));
    EXPECT_EQ(file.ReadString(QStringLiteral("OTHER"), QStringLiteral("Key"), QString()),
              QStringLiteral("second"));
    // A file that is not there pins as missing: every read gives its default.
    const TIniFile gone = TIniFile(dir.filePath(QStringLiteral("none.ini"))).pinned();
    EXPECT_EQ(gone.ReadInteger(QStringLiteral("MAIN"), QStringLiteral("Key"), 7), 7);
}

// A reader placed in StartDirectory reads the file directly, while a reader built the plain way
// goes through the share worker for its path.
TEST_F(IniFile, AFileBesideTheProgramIsReadDirectlyWhileTheShareIsStuckOnItsPath) {
    const QString MAIN = QStringLiteral("MAIN"), Key = QStringLiteral("Key");
    const TIniFile onShare = write("[MAIN]\r\nKey=1\r\n");
    ASSERT_EQ(onShare.ReadInteger(MAIN, Key, 0), 1);
    const TIniFile beside(path(), clock, regional, TIniFile::Place::StartDirectory);

    // A call on the path that does not come back: the share's worker refuses the path until it
    // does, and a file read through it gives its last read.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    // The job waits on the future, so run gives no true result within its 10 ms, and the job stays
    // running on the path until the promise is set.
    ASSERT_FALSE(share::worker().run<bool>(
        path(),
        [released] {
            released.wait();
            return true;
        },
        std::chrono::milliseconds(10)));
    write("[MAIN]\r\nKey=2\r\n");
    // The direct reader sees the new value from disk, while the share reader, refused by the
    // worker, answers its last read, 1.
    EXPECT_EQ(beside.ReadInteger(MAIN, Key, 0), 2);
    EXPECT_EQ(onShare.ReadInteger(MAIN, Key, 0), 1);
    QFile::remove(path());
    EXPECT_EQ(beside.ReadInteger(MAIN, Key, 0), 0);
    // Setting the value lets the blocked job return and the worker free the path.
    release.set_value();
}

// A shortcut or playlist in the folder may be made huge (even sparse, taking no disk): it reads as
// a file without sections, and nothing past the limit is read.
TEST_F(IniFile, AFileOverItsLimitReadsAsEmpty) {
    // The padding of ";" comment lines puts the file just over the shortcut limit. With the
    // default settings limit the file still reads.
    TIniFile url = write("[InternetShortcut]\r\nURL=http://example.org/\r\n" +
                         QByteArray(int(kShortcutFileLimit), ';'));
    EXPECT_TRUE(url.SectionExists(QStringLiteral("InternetShortcut")))
        << "the settings limit is larger than the shortcut's";
    // After SetSizeLimit the same file is over its limit and reads as having no sections; a copy
    // pinned afterwards keeps that outcome.
    url.SetSizeLimit(kShortcutFileLimit);
    EXPECT_EQ(url.ReadString(QStringLiteral("InternetShortcut"), QStringLiteral("URL"),
                             QStringLiteral("none")),
              QStringLiteral("none"));
    EXPECT_FALSE(url.pinned().SectionExists(QStringLiteral("InternetShortcut")));

    QFile sparse(path());
    // A 4 GiB sparse file is over the settings limit by size alone, so the reader finds no
    // sections.
    ASSERT_TRUE(sparse.resize(qint64(1) << 32));
    EXPECT_FALSE(
        TIniFile(path(), clock, regional).SectionExists(QStringLiteral("InternetShortcut")));
}
