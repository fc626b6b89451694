#include "core/crashhandler.h"
#include "core/emergencyrestart.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// A start directory whose program file only notes the arguments it was started with.
class CrashHandlerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        startDir = dir.path() + u'/';
        QFile program(startDir + QStringLiteral("tavorel"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/started.tmp\"\n"
                      "mv \"$(dirname \"$0\")/started.tmp\" \"$(dirname \"$0\")/started\"\n");
        program.close();
        program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner);
        QFile log(startDir + QStringLiteral("ERROR.LOG"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    }

    // Crashes, in a child process of the death test, with the hand-over given.
    void crash(int signal, const QStringList& arguments, bool ending) {
        EmergencyRestart restart(startDir, clock, regional);
        restart.setArguments({QStringLiteral("--stale")});
        restart.setArguments(arguments);
        const CrashHandler handler(restart);
        if (ending)
            restart.programEnding();
        std::raise(signal);
    }

    // What the fresh copy was started with, waited for a few seconds at most.
    QByteArray started(int tries = 250) {
        QFile file(startDir + QStringLiteral("started"));
        for (int i = 0; i < tries && !file.exists(); ++i)
            QThread::msleep(20);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(not started)");
    }

    QByteArray log() {
        QFile file(startDir + QStringLiteral("ERROR.LOG"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString startDir;
    const TFixedClock clock{QDateTime(QDate(2014, 12, 8), QTime(12, 0))};
    const TFixedRegionalFormats regional;
};

} // namespace

TEST_F(CrashHandlerTest, ACrashIsLoggedAndAFreshCopyGoesOnAfterTheItemThenTheSignalEndsIt) {
    EXPECT_EXIT(crash(SIGSEGV, {QStringLiteral("--after-failure=folder,2,1")}, false),
                ::testing::KilledBySignal(SIGSEGV),
                "tavorel: crash: The board ended on signal 11 \\(SIGSEGV\\) and is restarted");
    // The crash counts as a restart after a failure (this test program was handed no counts).
    EXPECT_EQ(started(), QByteArray("--after-failure=folder,2,1\n--restarts=1,0,0\n"));
    EXPECT_EQ(log(), QByteArray("12/8/2014,The board ended on signal 11 (SIGSEGV) and is "
                                "restarted\r\n"));
}

TEST_F(CrashHandlerTest, AnAbortIsACrashToo) {
    EXPECT_EXIT(crash(SIGABRT, {}, false), ::testing::KilledBySignal(SIGABRT), "SIGABRT");
    // Nothing handed over: the fresh copy begins the show, and only counts the restart.
    EXPECT_EQ(started(), QByteArray("--restarts=1,0,0\n"));
}

TEST_F(CrashHandlerTest, ACrashDuringTheCloseStartsNoFreshCopy) {
    EXPECT_EXIT(crash(SIGBUS, {QStringLiteral("--after-failure=folder,2,1")}, true),
                ::testing::KilledBySignal(SIGBUS), "during its close");
    EXPECT_EQ(log(), QByteArray("12/8/2014,The board ended on signal 7 (SIGBUS) during its "
                                "close\r\n"));
    EXPECT_EQ(started(100), QByteArray("(not started)"));
}
