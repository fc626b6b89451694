#pragma once

#include "core/deadlineworker.h"
#include "schedule/cec/cecdevice.h"
#include "schedule/displaypower.h"

// The TV behind one HDMI-CEC adapter, switched by the board. Each tick's exchange (see cecSwitchTv)
// runs on `worker` and its outcome is taken at the next tick, so the user-interface thread never
// waits for the adapter; an exchange still out by then is given up as "does not answer", and the
// adapter is left alone until that call returns.
std::unique_ptr<TDisplaySwitch>
makeCecSwitch(const QString& path, std::shared_ptr<CecDevice> device, DeadlineWorker& worker);

// One switch for every /dev/cecN of the machine.
TDisplaySwitches makeCecSwitches();
