#include "core/crashhandler.h"
#include "core/deadlineworker.h"
#include "core/emergencyrestart.h"
#include "core/servicenotify.h"
#include "core/watchdog.h"
#include "schedule/dbus/sessionbusguard.h"
#include "shell/application.h"
#include "shell/closesignals.h"
#include "shell/heappolicy.h"
#include "shell/mainfrm.h"
#include "shell/services.h"
#include "shell/wayland/waylandsession.h"
#include "web/webenginesetup.h"
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    // A fresh copy started by the board's restart takes over the service at once.
    ServiceNotify::announceMainProcess();
    useHeapPolicyForLongRuns();
    keepSessionBusFromStarting();
    prepareWebEngineOpenGL();
    const TServices services = systemServices();
    TApplication app(argc, argv, services.errorPresenter);

    // Stopping the board from outside closes its window as the window manager would.
    QPointer<TMainFrm> board;
    CloseSignals closeSignals([&board] {
        if (board)
            board->close();
    });

    auto* frm = new TMainFrm(services);
    board = frm;
    // A stall or a crash restarts the board after the item it was showing, as a failure does.
    EmergencyRestart emergencyRestart(frm->BrevUtil->getstartdir(), *services.clock,
                                      *services.regional);
    frm->armFreshCopyArguments = [&emergencyRestart](const QStringList& arguments) {
        emergencyRestart.setArguments(arguments);
    };
    frm->endingChanged = [&emergencyRestart](bool ending) { emergencyRestart.setEnding(ending); };
    const CrashHandler crashHandler(emergencyRestart);
    frm->takeFailureHandover();
    frm->show();
    // On a Wayland session the board sits inside a full-screen window of its own.
    frm->window()->show();
    QTimer::singleShot(0, frm, [frm] { frm->reportStartupError(); });

    Watchdog watchdog(emergencyRestart, Watchdog::configuredTimeout());
    ServiceNotify::WatchdogPing servicePing;
    const int result = app.exec();
    watchdog.programEnding();
    // The end of the power request, on every way out of the event loop; the buses and the X
    // connection it went over still exist here.
    frm->SystemCritical->SetIsCritical(false);
    delete frm->window();
    // Threads still in reads of a share that stopped answering may hold what the teardown would
    // free or wait for (the application's, GStreamer's and the libraries' own state): with the
    // close done and every line written, the process ends here instead.
    if (DeadlineWorker::stuckInProcess() > 0) {
        std::fflush(nullptr);
        _exit(result);
    }
    limitTeardownOnWayland(result);
    return result;
}
