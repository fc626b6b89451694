#pragma once

#include "schedule/cec/cecdevice.h"
#include <QString>
#include <optional>

// What one exchange with the TV found and did.
struct CecResult {
    enum class Kind { Done, Unavailable, Failed };
    Kind kind = Kind::Done;
    QString why;
    // The TV's answer to Give Device Power Status, when it gave one.
    std::optional<bool> tvWasOn;
    // Standby, or Image View On and Active Source, went out.
    bool sent = false;
};

// One exchange with the TV (logical address 0) over an HDMI-CEC adapter: the adapter is opened and
// given a logical address as a playback device when nobody configured it; the TV is asked for its
// power status (Give Device Power Status, answered by Report Power Status); when it reports another
// state than `on`, or does not report and `sendBlind` is set, the board sends Standby (off) or
// Image View On followed by Active Source with its physical address (on). The device is closed
// again before the return.
CecResult cecSwitchTv(CecDevice& device, bool on, bool sendBlind);
