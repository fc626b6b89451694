/*
 * Checks how a schedule tick switches the display in step with the blank screen and slide timer,
 * and how TDisplayPower reports ways of switching that fail or are unavailable. Each FakeWay
 * writes "name on/off" into the same list that RecordingHost writes to, so one list shows the
 * order of blank, timer and display calls. Ways hands TDisplayPower a factory that builds one
 * FakeWay per name and keeps pointers to them, so a test can set each way's next answer. The
 * fixture writes a Monday timetable to a temporary ini file, and each tick clears the list so that
 * an expectation covers one tick only.
 */
#include "core/regional.h"
#include "schedule/displaypower.h"
#include "schedule/scheduletick.h"
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A way of switching that does what the test says and notes each request in a shared list.
struct FakeWay : TDisplaySwitch {
    // calls_ refers to the list held by Ways, so a FakeWay must not outlive that Ways.
    FakeWay(QString n, QStringList& calls) : n_(std::move(n)), calls_(calls) {}
    QString name() const override { return n_; }
    DisplayStep apply(bool on) override {
        calls_ << n_ + (on ? " on" : " off");
        // next is returned on every call until a test changes it; the tests reset it to {} when
        // they want the way to work again.
        return next;
    }
    QString n_;
    QStringList& calls_;
    // Tests set this to a Failed, Unavailable or Waiting step to steer what TDisplayPower sees
    // from this way.
    DisplayStep next;
};

struct Ways {
    QStringList calls;
    // The unique_ptrs are moved into the returned list, so these pointers own nothing and stay
    // valid only while that list is kept.
    std::vector<FakeWay*> made;
    // Shows whether the ways are built at all: 0 when DisplayOff is never set, and 1 across many
    // follow calls.
    int factoryCalls = 0;
    QStringList log;
    TDisplaySwitchFactory factory(QStringList names) {
        // The window getter is ignored; fake ways need no window.
        return [this, names](const std::function<QWindow*()>&) {
            ++factoryCalls;
            TDisplaySwitches ways;
            for (const QString& n : names) {
                auto way = std::make_unique<FakeWay>(n, calls);
                made.push_back(way.get());
                ways.push_back(std::move(way));
            }
            return ways;
        };
    }
    TDisplayPower::LogSink sink() {
        // Each line TDisplayPower reports is collected so a test can check that a failure is told
        // once.
        return [this](const QString& line) { log << line; };
    }
};

// Writes into the ways' list so that blank and timer calls interleave with display calls in one
// record.
class RecordingHost : public ScheduleHost {
  public:
    explicit RecordingHost(QStringList& calls) : calls_(calls) {}
    bool blankShown() const override { return blank; }
    void hideBlank() override {
        blank = false;
        calls_ << "blank hidden";
    }
    void showBlank(const QString&) override {
        blank = true;
        calls_ << "blank shown";
    }
    void setSlideTimer(bool enabled) override { calls_ << (enabled ? "timer on" : "timer off"); }
    void boardReady() override {}
    // blankShown reads this flag, so the schedule sees the state left by the previous tick.
    bool blank = false;
    QStringList& calls_;
};

// 7 December 2026 is a Monday.
QDateTime monday(int h, int m) {
    return QDateTime(QDate(2026, 12, 7), QTime(h, m));
}

class DisplayOffTick : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void write(const QByteArray& text) {
        QFile f(config.FileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Every config gets Monday on 9:00am and off 5:00pm, so 8:00 and 20:00 are off hours and
        // 9:00 and 12:00 are on hours.
        f.write("[SCHEDULE]\nEnableSchedule=1\nMonOn=9:00am\nMonOff=5:00pm\n" + text);
    }
    void tick(const QDateTime& now) {
        ways.calls.clear();
        scheduleTick(host, config, now, &power);
    }

    QTemporaryDir dir;
    const TFixedRegionalFormats regional;
    // Members are initialised in declaration order, so dir must come before config, and ways
    // before host and power, which refer to it.
    TIniFile config{dir.filePath(QStringLiteral("config.ini")), systemClock(), regional};
    Ways ways;
    RecordingHost host{ways.calls};
    // The factory lists "cec" before "output", which is why cec always comes first in the recorded
    // calls.
    TDisplayPower power{ways.factory({"cec", "output"}), nullptr, ways.sink()};
};

} // namespace

TEST_F(DisplayOffTick, TheDisplayGoesOffBehindTheBlankScreenAndComesOnBeforeTheShow) {
    write("DisplayOff=1\n");
    tick(monday(8, 0));
    // The blank screen is shown and the timer stopped before any way switches off, so the display
    // goes dark behind the blank.
    EXPECT_EQ(ways.calls, (QStringList{"blank shown", "timer off", "cec off", "output off"}));
    tick(monday(9, 0));
    // In the morning, the order is reversed: the display comes on first, then the blank is hidden
    // and the timer restarts.
    EXPECT_EQ(ways.calls, (QStringList{"cec on", "output on", "blank hidden", "timer on"}));
    // Every tick asks again, so that each way reads the state back and puts it right.
    tick(monday(12, 0));
    EXPECT_EQ(ways.calls, (QStringList{"cec on", "output on", "blank hidden", "timer on"}));
    EXPECT_TRUE(ways.log.isEmpty());
}

TEST_F(DisplayOffTick, WithoutTheKeyOrTheTimetableTheDisplayIsLeftAlone) {
    write("");
    tick(monday(8, 0));
    tick(monday(12, 0));
    // With no DisplayOff key, the factory is never called, so no way is built or asked.
    EXPECT_EQ(ways.factoryCalls, 0);
    EXPECT_EQ(ways.calls, (QStringList{"blank hidden", "timer on"}));

    // Off at night, then the key goes: the display comes back on once, and is then left alone.
    write("DisplayOff=1\n");
    tick(monday(20, 0));
    write("DisplayOff=0\n");
    tick(monday(20, 0));
    // The blank stays up at 20:00, but the display is switched on once because the key was
    // removed.
    EXPECT_EQ(ways.calls, (QStringList{"blank shown", "timer off", "cec on", "output on"}));
    tick(monday(20, 10));
    // The next tick leaves the display alone and only repeats the blank and timer calls.
    EXPECT_EQ(ways.calls, (QStringList{"blank shown", "timer off"}));

    // A timetable switched off counts as the key switched off.
    write("DisplayOff=1\n");
    tick(monday(20, 20));
    ways.calls.clear();
    QFile f(config.FileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is rewritten without the timetable lines, leaving only the disabled schedule and
    // the key.
    f.write("[SCHEDULE]\nEnableSchedule=0\nDisplayOff=1\n");
    f.close();
    tick(monday(20, 30));
    EXPECT_EQ(ways.calls, (QStringList{"cec on", "output on", "blank hidden", "timer on"}));
    tick(monday(20, 40));
    EXPECT_EQ(ways.calls, (QStringList{"blank hidden", "timer on"}));
}

TEST_F(DisplayOffTick, ABadHolidayTouchesNeitherTheBlankScreenNorTheDisplay) {
    write("DisplayOff=1\n[HOLIDAYS]\nh=not a date\n");
    EXPECT_ANY_THROW(tick(monday(8, 0)));
    // The empty list shows that the bad holiday throws before any blank, timer or display call.
    EXPECT_TRUE(ways.calls.isEmpty());
}

TEST(DisplayPower, AFailingWaySaysSoOnceAndTheOthersGoOn) {
    Ways ways;
    TDisplayPower power(ways.factory({"cec", "output", "dpms"}), nullptr, ways.sink());
    // The first follow builds the three ways; the calls it records are cleared below.
    power.follow(true, false);
    ASSERT_EQ(ways.made.size(), 3u);
    FakeWay& cec = *ways.made[0];
    FakeWay& output = *ways.made[1];

    cec.next = {DisplayStep::Kind::Failed, "Standby: the TV did not acknowledge"};
    output.next = {DisplayStep::Kind::Unavailable, "no output power here"};
    ways.calls.clear();
    power.follow(true, false);
    power.follow(true, false);
    power.follow(true, true);
    // The unavailable way is asked once and never again; the failing one at every tick.
    EXPECT_EQ(ways.calls, (QStringList{"cec off", "output off", "dpms off", "cec off", "dpms off",
                                       "cec on", "dpms on"}));
    // cec failed at three ticks, two off and one on, yet only the first failure is logged.
    EXPECT_EQ(ways.log, (QStringList{"The display could not be switched off through cec: Standby: "
                                     "the TV did not acknowledge"}));

    // It works again, and a later failure is told again.
    cec.next = {};
    power.follow(true, true);
    cec.next = {DisplayStep::Kind::Failed, "Image View On: busy"};
    power.follow(true, true);
    power.follow(true, true);
    EXPECT_EQ(ways.log.size(), 2);
    EXPECT_EQ(ways.log.last(),
              "The display could not be switched on through cec: Image View On: busy");
    EXPECT_EQ(ways.factoryCalls, 1);
}

TEST(DisplayPower, AMachineWithoutAnyWayTellsItOnce) {
    Ways ways;
    TDisplayPower power(ways.factory({"output"}), nullptr, ways.sink());
    power.follow(true, false);
    ways.made[0]->next = {DisplayStep::Kind::Unavailable, "no output power here"};
    power.follow(true, false);
    power.follow(true, false);
    // The only way became unavailable, so a single message says the board only blanks the display.
    EXPECT_EQ(ways.log, (QStringList{"DisplayOff: no way of switching the display off works on "
                                     "this machine; the board only blanks it"}));

    Ways none;
    TDisplayPower nothing(none.factory({}), nullptr, none.sink());
    nothing.follow(true, false);
    nothing.follow(true, false);
    // With no ways at all, the message is still logged once over two follow calls.
    EXPECT_EQ(none.log.size(), 1);
}

TEST(DisplayPower, AnAnswerTakenATickLaterIsToldForTheWishItAnswers) {
    Ways ways;
    TDisplayPower power(ways.factory({"cec"}), nullptr, ways.sink());
    power.follow(true, true);
    // The morning's Image View On failed; its answer comes with the evening's first tick.
    ways.made[0]->next = {DisplayStep::Kind::Failed, "Image View On: busy"};
    // about marks the answer as belonging to the earlier wish to switch on, so the log says "on"
    // although this follow asks for off.
    ways.made[0]->next.about = true;
    power.follow(true, false);
    EXPECT_EQ(
        ways.log,
        (QStringList{"The display could not be switched on through cec: Image View On: busy"}));
}

TEST(DisplayPower, TheDisplaysStateIsKnownOnlyOnceAWayHasSwitchedIt) {
    Ways ways;
    TDisplayPower power(ways.factory({"cec"}), nullptr, ways.sink());
    power.follow(false, true);
    // No way has switched anything yet, so the state is unknown.
    EXPECT_EQ(power.displayOn(), std::nullopt);
    power.follow(true, false);
    EXPECT_EQ(power.displayOn(), false);
    // Switching it on fails: it is still off.
    ways.made[0]->next = {DisplayStep::Kind::Failed, "Image View On: busy"};
    power.follow(true, true);
    EXPECT_EQ(power.displayOn(), false);
    ways.made[0]->next = {DisplayStep::Kind::Waiting, ""};
    power.follow(true, true);
    // Waiting, like Failed, leaves the known state at off; only a default step switches it on.
    EXPECT_EQ(power.displayOn(), false);
    ways.made[0]->next = {};
    power.follow(true, true);
    EXPECT_EQ(power.displayOn(), true);
}
