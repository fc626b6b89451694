#pragma once

#include "schedule/displaypower.h"
#include "schedule/x11/dpmscontrol.h"

// The monitor switched by the X server's DPMS (DPMSForceLevel), its level read back with DPMSInfo.
std::unique_ptr<TDisplaySwitch> makeDpmsSwitch(DpmsControl& control);
// The board's own, or nothing where the board does not run on X.
std::unique_ptr<TDisplaySwitch> makeDpmsSwitch();
