/*
 * Turns DpmsControl's results into DisplaySteps for TDisplayPower. Done becomes an empty Done
 * step. Refused and Failed become Failed steps with their reason, so they are tried again at the
 * next tick. Unavailable tells that the X server or the monitor has no DPMS.
 */
#include "schedule/x11/dpmsswitch.h"

namespace {

class DpmsSwitch : public TDisplaySwitch {
  public:
    explicit DpmsSwitch(DpmsControl& control) : control_(control) {}
    QString name() const override { return QStringLiteral("X11 DPMS"); }
    DisplayStep apply(bool on) override {
        switch (control_.setDisplay(on)) {
        case DpmsControl::Result::Done:
            return {};
        case DpmsControl::Result::Unavailable:
            return {DisplayStep::Kind::Unavailable,
                    QStringLiteral("the X server has no DPMS extension (or the monitor no DPMS); "
                                   "DisplayOff cannot switch the display off through X")};
        case DpmsControl::Result::Refused:
            return {DisplayStep::Kind::Failed,
                    QStringLiteral("the X server did not switch the monitor %1 (DPMSInfo still "
                                   "reports the other level)")
                        .arg(on ? QStringLiteral("on") : QStringLiteral("off"))};
        case DpmsControl::Result::Failed:
            // The level could not be read; the step after the switch covers this case.
            break;
        }
        return {DisplayStep::Kind::Failed,
                QStringLiteral("the X server did not tell its DPMS state")};
    }

  private:
    DpmsControl& control_;
};

} // namespace

std::unique_ptr<TDisplaySwitch> makeDpmsSwitch(DpmsControl& control) {
    return std::make_unique<DpmsSwitch>(control);
}

std::unique_ptr<TDisplaySwitch> makeDpmsSwitch() {
    // Uses the board's shared control, so the timetable and the keep-awake request act on one
    // record of the DPMS settings.
    DpmsControl* control = boardDpms();
    return control ? makeDpmsSwitch(*control) : nullptr;
}
