#include "schedule/x11/dpmscontrol.h"
#include "schedule/x11/dpmsswitch.h"
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// An X server's DPMS as the protocol describes it: a forced level needs DPMS enabled, and
// disabling DPMS switches the monitor on.
struct FakeDpms : DpmsServer {
    bool present = true;
    bool obeys = true;
    Info state{On, true};
    QStringList calls;
    bool available() override { return present; }
    std::optional<Info> info() override { return state; }
    void enable() override {
        calls << "enable";
        state.enabled = true;
    }
    void disable() override {
        calls << "disable";
        state.enabled = false;
        state.level = On;
    }
    void forceLevel(Level level) override {
        calls << (level == Off ? "force off" : "force on");
        if (state.enabled && obeys)
            state.level = level;
    }
};

} // namespace

TEST(DpmsControl, TheTimetableAndTheKeepAwakeRequestDoNotUndoEachOther) {
    FakeDpms server;
    DpmsControl control(server);
    ASSERT_TRUE(control.keepAwake(true));
    EXPECT_EQ(server.calls, (QStringList{"disable"}));

    server.calls.clear();
    EXPECT_EQ(control.setDisplay(false), DpmsControl::Result::Done);
    EXPECT_EQ(server.calls, (QStringList{"enable", "force off"}));
    EXPECT_EQ(server.state.level, DpmsServer::Off);

    // A keep-awake request made at night waits: disabling DPMS now would switch the monitor on.
    server.calls.clear();
    control.keepAwake(false);
    control.keepAwake(true);
    EXPECT_TRUE(server.calls.isEmpty());
    EXPECT_EQ(server.state.level, DpmsServer::Off);

    // The next tick reads the level back: off, nothing to do.
    EXPECT_EQ(control.setDisplay(false), DpmsControl::Result::Done);
    EXPECT_TRUE(server.calls.isEmpty());

    // Somebody wakes the monitor at night: the next tick reads it back and puts it right.
    server.state.level = DpmsServer::On;
    EXPECT_EQ(control.setDisplay(false), DpmsControl::Result::Done);
    EXPECT_EQ(server.calls, (QStringList{"force off"}));
    server.calls.clear();
    EXPECT_EQ(control.setDisplay(false), DpmsControl::Result::Done);
    EXPECT_TRUE(server.calls.isEmpty());

    // Morning: on, and the keep-awake request in force again.
    EXPECT_EQ(control.setDisplay(true), DpmsControl::Result::Done);
    EXPECT_EQ(server.calls, (QStringList{"force on", "disable"}));
    EXPECT_EQ(server.state.level, DpmsServer::On);
    EXPECT_FALSE(server.state.enabled);

    // At the end the setting found at the start is back.
    server.calls.clear();
    control.keepAwake(false);
    EXPECT_EQ(server.calls, (QStringList{"enable"}));
}

TEST(DpmsControl, WithoutKeepAwakeTheOwnersSettingIsPutBack) {
    FakeDpms server;
    server.state = {DpmsServer::On, false};
    DpmsControl control(server);
    control.setDisplay(false);
    control.setDisplay(true);
    EXPECT_EQ(server.calls, (QStringList{"enable", "force off", "force on", "disable"}));
    // In the hours another program's DPMS setting is its own.
    server.calls.clear();
    server.state.enabled = true;
    control.setDisplay(true);
    EXPECT_TRUE(server.calls.isEmpty());
}

TEST(DpmsControl, AServerWithoutTheExtensionIsLeftAlone) {
    FakeDpms server;
    server.present = false;
    DpmsControl control(server);
    EXPECT_FALSE(control.keepAwake(true));
    EXPECT_EQ(control.setDisplay(false), DpmsControl::Result::Unavailable);
    const DisplayStep step = makeDpmsSwitch(control)->apply(false);
    EXPECT_EQ(step.kind, DisplayStep::Kind::Unavailable);
    EXPECT_EQ(step.why, "the X server has no DPMS extension (or the monitor no DPMS); DisplayOff "
                        "cannot switch the display off through X");
    EXPECT_TRUE(server.calls.isEmpty());
}

TEST(DpmsControl, AMonitorThatStaysOnIsToldAsRefusedAtTheNextTick) {
    FakeDpms server;
    DpmsControl control(server);
    // Off, and on again at once: each wish is read back against itself only.
    EXPECT_EQ(control.setDisplay(false), DpmsControl::Result::Done);
    EXPECT_EQ(control.setDisplay(true), DpmsControl::Result::Done);
    server.obeys = false;
    EXPECT_EQ(control.setDisplay(false), DpmsControl::Result::Done);
    EXPECT_EQ(control.setDisplay(false), DpmsControl::Result::Refused);
    const DisplayStep step = makeDpmsSwitch(control)->apply(false);
    EXPECT_EQ(step.kind, DisplayStep::Kind::Failed);
    EXPECT_EQ(server.calls.count("force off"), 4);
}
