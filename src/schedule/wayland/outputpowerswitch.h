#pragma once

#include "schedule/displaypower.h"

// The output that shows the board's window, switched by the compositor's output power control
// (zwlr_output_power_manager_v1: sway, labwc, wayfire). It speaks on Qt's own Wayland connection,
// on an event queue of its own that it only ever dispatches for what has already arrived, so a
// compositor that stops answering never holds the user-interface thread: the compositor's
// answers (its list of globals, the output's mode) are taken at the next tick. `window` names the
// board's top-level window and is asked anew at each tick. Nothing where the board does not run on
// Wayland.
std::unique_ptr<TDisplaySwitch> makeWaylandOutputPowerSwitch(std::function<QWindow*()> window);
