#include "core/restart.h"

#include "brevutil/apptermination.h"
#include "brevutil/brevutil.h"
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

} // namespace

void restartAfterFailure(TBrevUtil& util, const QStringList& arguments) {
    launchChecked(util, arguments);
    AppTermination::request();
}

void restartOnRequest(TBrevUtil& util, const std::function<void()>& closeWindow) {
    launch(util, programFile(util));
    closeWindow();
}

bool restartForRenewal(TBrevUtil& util, const QStringList& arguments,
                       const std::function<void()>& closeWindow) {
    if (!launchChecked(util, arguments))
        return false;
    closeWindow();
    return true;
}
