#include "shell/services.h"

#include "core/diagnostics.h"
#include "schedule/cec/cecswitch.h"
#include "schedule/mixer/systemmixer.h"
#include "schedule/wayland/outputpowerswitch.h"
#include "schedule/x11/dpmsswitch.h"
#include "shell/errorbox.h"
#include "video/gstreamer/gstmediabackend.h"

namespace {

// The ways of the machine the board runs on to switch its display: every HDMI-CEC device
// (/dev/cecN), and the compositor's output power on a Wayland session or DPMS on an X server.
TDisplaySwitches systemDisplaySwitches(std::function<QWindow*()> window) {
    TDisplaySwitches ways = makeCecSwitches();
    if (ways.empty())
        diag::notice("power", QStringLiteral("no HDMI-CEC device (/dev/cec*) on this machine"));
    // A Wayland session may name an X server too (Xwayland): its DPMS is not the board's display.
    if (auto wayland = makeWaylandOutputPowerSwitch(std::move(window)))
        ways.push_back(std::move(wayland));
    else if (auto dpms = makeDpmsSwitch())
        ways.push_back(std::move(dpms));
    return ways;
}

} // namespace

TServices systemServices() {
    TServices services;
    services.errorPresenter = showErrorBox;
    services.volume = &systemMixer();
    services.displaySwitches = systemDisplaySwitches;
    services.mediaBackend = [] { return std::make_unique<TGstMediaBackend>(); };
    return services;
}
