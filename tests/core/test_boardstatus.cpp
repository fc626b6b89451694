/*
 * Tests that a BoardStatus becomes a JSON status file and a metrics file in the text exposition
 * format, that restart counts survive a trip through the command line, and that files are replaced
 * atomically. They also cover StatusFiles writing both files and reporting a failure only once,
 * the memory counted for this process and its children, and a fresh copy taking over the previous
 * copy's last error. sample() supplies one fully filled status shared by several tests.
 * parseExposition checks the metrics text against the format's rules, so the metrics tests can
 * look up series by name and labels.
 */
#include "core/atomicfile.h"
#include "core/boardstatus.h"
#include "core/errors.h"
#include "core/statusfiles.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

// Every field is set. The board name holds a quote and a backslash to test label escaping, and the
// item path holds a line break to test JSON escaping. Times are in milliseconds: startedMs
// 1'700'000'000'000 is expected back as 2023-11-14T22:13:20.000Z.
BoardStatus sample() {
    BoardStatus s;
    s.board = QStringLiteral("hall \"B\"\\2");
    s.version = QStringLiteral("1.8");
    s.processId = 4242;
    s.startedMs = 1'700'000'000'000;
    s.writtenMs = 1'700'000'060'500;
    s.itemPath = QStringLiteral("/show/news\nflash.mp4");
    s.itemKind = QStringLiteral("clip");
    s.itemSinceMs = 1'700'000'050'000;
    s.clipDecoder = QStringLiteral("avdec_h264");
    s.playlistMode = true;
    s.itemsShown = 17;
    s.shareAnswering = false;
    s.shareDownSinceMs = 1'700'000'055'000;
    s.lastError = QStringLiteral("On Item: /show/a.jpg");
    s.lastErrorMs = 1'700'000'040'000;
    s.errors = 3;
    s.restarts = RestartCounts{2, 1, 5};
    s.boardMemoryBytes = 123456789;
    s.webMemoryBytes = 987654321;
    s.webProcesses = 3;
    return s;
}

// An unopenable file reads as empty, so a missing file never equals expected non-empty content.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A reader of the text exposition format as a collector reads it: every sample belongs to a family
// announced by # HELP and # TYPE before it, counters end in _total, label values are quoted with
// \\, \" and \n as the only escapes, and no series appears twice.
struct Exposition {
    // Family name to the type given on its TYPE line.
    std::map<QString, QString> types;
    std::map<QString, double> samples; // "name{labels}" -> value
    // The last rule broken, or empty when the text is well formed; each later error overwrites an
    // earlier one.
    QString error;
};

// Checks lines in order: HELP lines record a name, a TYPE line must follow its HELP and appear
// once per name, and every other line must be a sample of a typed family. Parsing goes on after an
// error, and every sample is still stored.
Exposition parseExposition(const QByteArray& bytes) {
    Exposition out;
    // Captures 1 the name, 2 the label list inside the braces, 3 the value. For example,
    // tavorel_items_shown_total{board="b1"} 17 gives the name, board="b1" and 17. Braces are
    // required but may be empty, and a line break inside a value must be written as the two
    // characters \n.
    static const QRegularExpression sampleLine(QStringLiteral(
        R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)\{((?:[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\[\\"n])*",?)*)\} (\S+)$)"));
    std::set<QString> helped;
    // Checked on the raw bytes, since the split below drops empty parts and could not notice a
    // missing final break.
    if (!bytes.endsWith('\n'))
        out.error = QStringLiteral("no final line break");
    for (const QString& line : QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("# HELP "))) {
            // The third space-separated field: the family name in "# HELP name text".
            helped.insert(line.section(u' ', 2, 2));
            continue;
        }
        if (line.startsWith(QStringLiteral("# TYPE "))) {
            const QString name = line.section(u' ', 2, 2);
            // Everything from the fourth field to the end of the line.
            const QString type = line.section(u' ', 3);
            if (!helped.count(name) || out.types.count(name))
                out.error = QStringLiteral("TYPE out of place: ") + line;
            if (type == QLatin1String("counter") && !name.endsWith(QLatin1String("_total")))
                out.error = QStringLiteral("counter without _total: ") + name;
            out.types[name] = type;
            continue;
        }
        const QRegularExpressionMatch m = sampleLine.match(line);
        if (!m.hasMatch()) {
            out.error = QStringLiteral("not a sample: ") + line;
            continue;
        }
        if (!out.types.count(m.captured(1)))
            out.error = QStringLiteral("sample before its TYPE: ") + line;
        bool ok = false;
        const double value = m.captured(3).toDouble(&ok);
        if (!ok)
            out.error = QStringLiteral("not a number: ") + line;
        // The key keeps the label text exactly as written, escapes included, so lookups must use
        // the escaped form.
        const QString key = m.captured(1) + u'{' + m.captured(2) + u'}';
        if (out.samples.count(key))
            out.error = QStringLiteral("series twice: ") + key;
        // A repeated series still overwrites the stored value; the error above is what fails the
        // test.
        out.samples[key] = value;
    }
    return out;
}

} // namespace

TEST(BoardStatus, TheStatusFileCarriesEveryFigureAsJson) {
    // object() of unparseable bytes is empty, which the next assertion catches.
    const QJsonObject o = QJsonDocument::fromJson(boardStatusJson(sample())).object();
    ASSERT_FALSE(o.isEmpty());
    EXPECT_EQ(o[u"version"].toString(), u"1.8");
    EXPECT_EQ(o[u"pid"].toInteger(), 4242);
    EXPECT_EQ(o[u"started"].toString(), u"2023-11-14T22:13:20.000Z");
    EXPECT_EQ(o[u"mode"].toString(), u"playlist");
    EXPECT_EQ(o[u"itemsShown"].toInteger(), 17);
    EXPECT_EQ(o[u"timetable"].toString(), u"on");
    // sample() never sets a display power, so the field is present but null.
    EXPECT_TRUE(o[u"displayPower"].isNull());
    const QJsonObject item = o[u"item"].toObject();
    // A name from the folder stays text: the line break is escaped by JSON, not obeyed.
    EXPECT_EQ(item[u"path"].toString(), u"/show/news\nflash.mp4");
    EXPECT_EQ(item[u"kind"].toString(), u"clip");
    EXPECT_EQ(item[u"since"].toString(), u"2023-11-14T22:14:10.000Z");
    EXPECT_EQ(item[u"decoder"].toString(), u"avdec_h264");
    EXPECT_EQ(o[u"share"].toObject()[u"state"].toString(), u"not answering");
    EXPECT_EQ(o[u"share"].toObject()[u"notAnsweringSince"].toString(), u"2023-11-14T22:14:15.000Z");
    EXPECT_EQ(o[u"lastError"].toObject()[u"line"].toString(), u"On Item: /show/a.jpg");
    EXPECT_EQ(o[u"lastError"].toObject()[u"count"].toInteger(), 3);
    EXPECT_EQ(o[u"restarts"].toObject()[u"afterFailure"].toInteger(), 2);
    EXPECT_EQ(o[u"restarts"].toObject()[u"byWatchdog"].toInteger(), 1);
    EXPECT_EQ(o[u"restarts"].toObject()[u"renewals"].toInteger(), 5);
    EXPECT_EQ(o[u"memory"].toObject()[u"webBytes"].toInteger(), 987654321);

    // Nothing shown, nothing failed, the share answering, off by timetable: no invented times.
    BoardStatus idle;
    idle.offByTimetable = true;
    // A default status with only the timetable flag set, so every time and item field is unset.
    const QJsonObject i = QJsonDocument::fromJson(boardStatusJson(idle)).object();
    EXPECT_EQ(i[u"timetable"].toString(), u"off by timetable");
    EXPECT_TRUE(i[u"item"].toObject()[u"path"].isNull());
    EXPECT_TRUE(i[u"item"].toObject()[u"since"].isNull());
    EXPECT_EQ(i[u"share"].toObject()[u"state"].toString(), u"answering");
    EXPECT_TRUE(i[u"share"].toObject()[u"notAnsweringSince"].isNull());
    EXPECT_TRUE(i[u"lastError"].toObject()[u"time"].isNull());
    EXPECT_EQ(i[u"mode"].toString(), u"folder");
}

TEST(BoardStatus, TheMetricsFileIsWellFormedExpositionWithTheBoardAsLabel) {
    const Exposition e = parseExposition(boardStatusMetrics(sample()));
    ASSERT_TRUE(e.error.isEmpty()) << e.error.toStdString();
    // The board label as the file must escape it: the quote becomes \" and the backslash becomes
    // \\.
    const QString board = QStringLiteral(R"(board="hall \"B\"\\2")");
    EXPECT_EQ(e.samples.at(QStringLiteral("tavorel_items_shown_total{") + board + u'}'), 17);
    EXPECT_EQ(e.samples.at(QStringLiteral("tavorel_share_answering{") + board + u'}'), 0);
    // Milliseconds become whole seconds: 1'700'000'055'000 ms becomes 1'700'000'055.
    EXPECT_EQ(e.samples.at(QStringLiteral("tavorel_share_down_since_seconds{") + board + u'}'),
              1'700'000'055);
    // The third of RestartCounts{2, 1, 5}, 5, is the sample under reason="renewal".
    EXPECT_EQ(e.samples.at(QStringLiteral("tavorel_restarts_total{") + board +
                           QStringLiteral(R"(,reason="renewal"})")),
              5);
    EXPECT_EQ(e.samples.at(QStringLiteral("tavorel_item_since_seconds{") + board +
                           QStringLiteral(R"(,kind="clip"})")),
              1'700'000'050);
    EXPECT_EQ(e.samples.at(QStringLiteral("tavorel_memory_bytes{") + board +
                           QStringLiteral(R"(,process="board"})")),
              123456789);
    EXPECT_EQ(e.types.at(QStringLiteral("tavorel_errors_total")), u"counter");

    // A quiet board leaves out the samples it has no value for, and is still well formed.
    BoardStatus idle;
    idle.board = QStringLiteral("b1");
    const Exposition i = parseExposition(boardStatusMetrics(idle));
    ASSERT_TRUE(i.error.isEmpty()) << i.error.toStdString();
    // A count of 0 means the series is left out, not written as zero.
    EXPECT_EQ(i.samples.count(QStringLiteral("tavorel_share_down_since_seconds{board=\"b1\"}")),
              0u);
    EXPECT_EQ(i.samples.count(QStringLiteral("tavorel_last_error_time_seconds{board=\"b1\"}")), 0u);
    EXPECT_EQ(i.samples.at(QStringLiteral("tavorel_share_answering{board=\"b1\"}")), 1);
}

TEST(BoardStatus, RestartCountsTravelOnTheCommandLine) {
    // A round trip: the counts argument is found among other arguments and read back equal.
    const RestartCounts counts{3, 0, 12};
    EXPECT_EQ(
        readRestartCounts({QStringLiteral("tavorel"), QStringLiteral("--after-failure=folder,1,0"),
                           restartCountsArgument(counts)}),
        counts);
    // Argument 0 is the program, and malformed counts are none.
    for (const char* bad : {"--restarts=1,2", "--restarts=1,2,x", "--restarts=-1,0,0",
                            "--restarts= 1,0,0", "--restarts=01,0,0", "--RESTARTS=1,0,0"})
        EXPECT_EQ(readRestartCounts({QStringLiteral("tavorel"), QString::fromLatin1(bad)}),
                  RestartCounts{})
            << bad;
    // The only argument sits at index 0, which is taken as the program and not read for counts.
    EXPECT_EQ(readRestartCounts({restartCountsArgument(counts)}), RestartCounts{});
}

TEST(AtomicFile, AFileIsReplacedWholeAndAFailureLeavesTheOldOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("status.json"));
    // A second, longer write checks that the old content is fully replaced, not overwritten in
    // place.
    writeFileAtomically(path, "first");
    writeFileAtomically(path, "second, longer");
    EXPECT_EQ(readAll(path), QByteArray("second, longer"));
    // Nothing of the temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("status.json")});
    // The replaced file must be readable by its owner.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_NE(st.st_mode & S_IRUSR, 0u);

    // A folder that does not exist: an error with the path, and no file appears.
    const QString missing = dir.filePath(QStringLiteral("gone/status.json"));
    try {
        writeFileAtomically(missing, "x");
        // Reached only if the write did not throw.
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(exceptionMessage(e).contains(missing));
    }
    // A path that is a folder is not replaced by the file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken")));
    // The write must fail rather than replace the folder, and must leave no temporary file behind.
    EXPECT_THROW(writeFileAtomically(dir.filePath(QStringLiteral("taken")), "x"), EInOutError);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("taken"))).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("status.json")});
}

TEST(StatusFiles, BothFilesAreWrittenAndAFailureIsToldOnce) {
    QTemporaryDir dir;
    const QString status = dir.filePath(QStringLiteral("status.json"));
    const QString metrics = dir.filePath(QStringLiteral("board.prom"));
    StatusFiles files(status, metrics, std::chrono::milliseconds(4000));
    EXPECT_TRUE(files.write(sample()).isEmpty());
    EXPECT_EQ(readAll(status), boardStatusJson(sample()));
    EXPECT_EQ(readAll(metrics), boardStatusMetrics(sample()));

    StatusFiles broken(dir.filePath(QStringLiteral("gone/status.json")), QString(),
                       std::chrono::milliseconds(4000));
    // The first write to a missing folder reports a message; the same failure again reports
    // nothing.
    EXPECT_FALSE(broken.write(sample()).isEmpty());
    EXPECT_TRUE(broken.write(sample()).isEmpty());

    // No paths: nothing to write, nothing written.
    StatusFiles none{QString(), QString(), std::chrono::milliseconds(4000)};
    // With both paths empty, write does nothing and reports nothing.
    EXPECT_FALSE(none.enabled());
    EXPECT_TRUE(none.write(sample()).isEmpty());
}

TEST(ProcessMemory, ThisProcessAndItsChildrenAreCounted) {
    // The baseline is taken before the child exists.
    const ProcessMemory before = processMemory();
    EXPECT_GT(before.ownBytes, 0);
    QProcess child;
    // sleep keeps the child alive while memory is measured; it is killed right after.
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    const ProcessMemory with = processMemory();
    child.kill();
    child.waitForFinished();
    // Exactly one more child, and its memory is added on top of the baseline.
    EXPECT_EQ(with.children, before.children + 1);
    EXPECT_GT(with.childBytes, before.childBytes);
}

TEST(BoardStatus, AFreshCopyGoesOnWithTheLastErrorOfTheOneBefore) {
    BoardStatus fresh;
    fresh.restarts = sample().restarts;
    const QString watchdog = QStringLiteral("Watchdog: stuck");
    // The fresh copy has the same restart counts as the copy that wrote the status, so it takes
    // that copy's line and time. The error count is not carried over and stays 0.
    takeLastError(fresh, boardStatusJson(sample()), watchdog, 1'800'000'000'000);
    EXPECT_EQ(fresh.lastError, u"On Item: /show/a.jpg");
    EXPECT_EQ(fresh.lastErrorMs, 1'700'000'040'000);
    EXPECT_EQ(fresh.errors, 0u);

    // No error before, or no status file at all: nothing is made up.
    for (const QByteArray& before :
         {boardStatusJson(BoardStatus{}), QByteArray(), QByteArray("{\"lastError\": 3}"),
          QByteArray("{\"lastError\": {\"line\": \"x\", \"time\": \"yesterday\"}}")}) {
        BoardStatus s;
        takeLastError(s, before, watchdog, 1'800'000'000'000);
        EXPECT_TRUE(s.lastError.isEmpty()) << before.toStdString();
        EXPECT_EQ(s.lastErrorMs, 0);
    }

    // One more watchdog restart than the copy before counted: the stuck copy wrote no status of
    // its failure, so the fresh copy tells the watchdog's line.
    BoardStatus afterWatchdog;
    afterWatchdog.restarts = sample().restarts;
    // byWatchdog one higher than in the earlier status (2, 1, 5 becomes 2, 2, 5), so the
    // watchdog's line is taken, timed at the given now of 1'800'000'000'000.
    ++afterWatchdog.restarts.byWatchdog;
    takeLastError(afterWatchdog, boardStatusJson(sample()), watchdog, 1'800'000'000'000);
    EXPECT_EQ(afterWatchdog.lastError, watchdog);
    EXPECT_EQ(afterWatchdog.lastErrorMs, 1'800'000'000'000);
}
