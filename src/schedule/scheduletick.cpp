#include "schedule/scheduletick.h"

#include "core/configcatalog.h"
#include "core/diagnostics.h"
#include "schedule/scheduledecision.h"

void scheduleTick(ScheduleHost& host, const TIniFile& config, const QDateTime& now,
                  TDisplayPower* display) {
    // A board with nothing to show (an empty folder, no playlist, off hours) is up all the same.
    host.boardReady();
    // A holiday that is not a date raises here, before anything changes, so the board stays as
    // it was until the entry is mended.
    const ScheduleState state = scheduleStateAt(config, now);
    const bool switchDisplay = display && readConfigSwitch(config, ConfigKey::EnableSchedule) &&
                               readConfigSwitch(config, ConfigKey::DisplayOff);
    if (state == ScheduleState::On) {
        // The display first, so that the show comes back on a screen that is on.
        if (display)
            display->follow(switchDisplay, true);
        if (host.blankShown())
            diag::event("schedule", QStringLiteral("on"));
        host.hideBlank();
        host.setSlideTimer(true);
        return;
    }

    const QString text = readConfigText(config, ConfigKey::OffScheduleText);
    if (!host.blankShown())
        diag::event("schedule", QStringLiteral("off: ") + text);
    host.showBlank(text);
    host.setSlideTimer(false);
    // The blank screen stays beneath: a display that does not go off looks as without the switch.
    if (display)
        display->follow(switchDisplay, false);
}
