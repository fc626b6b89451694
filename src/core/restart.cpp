#include "core/restart.h"

#include "brevutil/apptermination.h"
#include "brevutil/brevutil.h"
#include "brevutil/commandline.h"
#include "core/diagnostics.h"
#include <QFileInfo>

namespace {

QString programFile(const TBrevUtil& util) {
    return util.getstartdir() + QStringLiteral("tavorel");
}

bool launch(TBrevUtil& util, const QString& program, const QStringList& arguments = {}) {
    const bool started = util.ExecNewProcess(QStringList{program} + arguments, false, true);
    diag::event("restart", started ? QStringLiteral("started a new copy: ") + program
                                   : QStringLiteral("could not start ") + program);
    return started;
}

// Launches the program file only where it is: true when a new copy was started.
bool launchChecked(TBrevUtil& util, const QStringList& arguments) {
    const QString program = programFile(util);
    if (QFileInfo(program).isFile())
        return launch(util, program, arguments);
    diag::event("restart", QStringLiteral("no program file to restart: ") + program);
    return false;
}

// The counts this copy was handed, one more of the restart's own kind, for the fresh copy.
QString countedArgument(std::uint32_t RestartCounts::*kind) {
    RestartCounts counts = restartCounts();
    ++(counts.*kind);
    return restartCountsArgument(counts);
}

} // namespace

const RestartCounts& restartCounts() {
    static const RestartCounts counts = readRestartCounts(CommandLine::arguments());
    return counts;
}

void restartAfterFailure(TBrevUtil& util, const QStringList& arguments) {
    launchChecked(util, arguments + QStringList{countedArgument(&RestartCounts::afterFailure)});
    AppTermination::request();
}

void restartOnRequest(TBrevUtil& util, const std::function<void()>& closeWindow) {
    // An operator's restart is no fault of the board's: the counts go on as they are.
    launch(util, programFile(util), {restartCountsArgument(restartCounts())});
    closeWindow();
}

bool restartForRenewal(TBrevUtil& util, const QStringList& arguments,
                       const std::function<void()>& closeWindow) {
    if (!launchChecked(util, arguments + QStringList{countedArgument(&RestartCounts::renewals)}))
        return false;
    closeWindow();
    return true;
}
