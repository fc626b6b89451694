#pragma once

// The ways the board restarts itself. Each starts the program file `tavorel` of the start
// directory as a detached new copy; the path is passed as one argument, so a start directory with
// blanks works.

#include "core/boardstatus.h"
#include <QStringList>
#include <functional>

class TBrevUtil;

// How often the copies before this one restarted themselves, from this copy's command line. Each
// restart below hands the fresh copy these counts, with its own kind counted once more (the
// watchdog's restart counts itself the same way).
const RestartCounts& restartCounts();

// After a failure: launch the new copy, with the arguments given, when the program file exists,
// then request the program's end. The window is not closed, so the close handler does not run.
void restartAfterFailure(TBrevUtil& util, const QStringList& arguments = {});

// On an operator's request: launch the new copy without checking first (a failed launch goes
// unnoticed), then close the main window (closeWindow); its close handler runs.
void restartOnRequest(TBrevUtil& util, const std::function<void()>& closeWindow);

// When a copy renews itself with nothing failed: launch the new copy with the arguments given, and
// only when it was started, close the main window (closeWindow). False when there is no program
// file or it could not be started; the window is then left as it is.
bool restartForRenewal(TBrevUtil& util, const QStringList& arguments,
                       const std::function<void()>& closeWindow);
