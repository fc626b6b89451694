#pragma once

#include <QString>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What one way of switching the display made of one request.
struct DisplayStep {
    enum class Kind {
        // The display is as asked, or the command that makes it so has been sent.
        Done,
        // Asked; the answer comes with a later tick.
        Waiting,
        // The machine lacks this way (no extension, no protocol, no device): never asked again.
        Unavailable,
        // This way is there but did not work this time; it is asked again at the next tick.
        Failed,
    };
    DisplayStep() = default;
    DisplayStep(Kind k, QString w) : kind(k), why(std::move(w)) {}

    Kind kind = Kind::Done;
    QString why;
    // The wish the step tells about, where it is an earlier one (an answer taken a tick later).
    std::optional<bool> about;
};

// One way of switching the board's display on and off: HDMI-CEC to the TV, the compositor's
// output power, the X server's DPMS. apply() runs on the user-interface thread at every timetable
// tick and never waits without limit: where the display can tell its state, the way reads it back
// and switches only when it differs from `on`; where it cannot, it switches when `on` differs from
// what it last sent.
class TDisplaySwitch {
  public:
    virtual ~TDisplaySwitch() = default;
    virtual QString name() const = 0;
    virtual DisplayStep apply(bool on) = 0;
};

using TDisplaySwitches = std::vector<std::unique_ptr<TDisplaySwitch>>;
// Makes the ways this machine has; `window` names the board's top-level window (its output is the
// one switched on Wayland), asked anew at each use.
using TDisplaySwitchFactory = std::function<TDisplaySwitches(std::function<QWindow*()> window)>;

// Switches the display off while the timetable blanks the board and on again before the show
// resumes, through every way the machine has. A way that fails says so once (on stderr and through
// `log`, which writes ERROR.LOG), not at every tick; the others go on, and so does the blank
// screen, which stays whatever the display does.
class TDisplayPower {
  public:
    using LogSink = std::function<void(const QString& line)>;
    TDisplayPower(TDisplaySwitchFactory factory, std::function<QWindow*()> window, LogSink log);
    ~TDisplayPower();
    TDisplayPower(const TDisplayPower&) = delete;
    TDisplayPower& operator=(const TDisplayPower&) = delete;

    // One timetable tick. `inForce`: the display is switched by the timetable at all (DisplayOff
    // with the timetable enabled); `on`: the timetable shows the board. Out of force nothing is
    // touched, except that a display this object switched off is switched on again.
    void follow(bool inForce, bool on);
    // Whether the display is on, as a way that switched it last brought it; nothing while none
    // has (the timetable never switched it here, or its answer is still to come).
    std::optional<bool> displayOn() const { return displayOn_; }

  private:
    struct Way;
    void makeWays();
    void report(Way& way, const DisplayStep& step, bool on);

    TDisplaySwitchFactory factory_;
    std::function<QWindow*()> window_;
    LogSink log_;
    std::vector<Way> ways_;
    bool made_ = false;
    // Switched off by this object and not yet back on for certain.
    bool owed_ = false;
    bool noWayTold_ = false;
    std::optional<bool> displayOn_;
};
