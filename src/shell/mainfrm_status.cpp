// The status file, the metrics file and the screenshot on demand: the window fills BoardStatus at
// its events (core/boardstatus.h) and StatusFiles writes it (core/statusfiles.h).

#include "brevutil/commandline.h"
#include "core/atomicfile.h"
#include "core/configcatalog.h"
#include "core/diagnostics.h"
#include "core/errorlog.h"
#include "core/errors.h"
#include "core/restart.h"
#include "core/shareaccess.h"
#include "core/statusfiles.h"
#include "core/watchdog.h"
#include "shell/mainfrm.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

void TMainFrm::startStatusFiles() {
    status_.board = QSysInfo::machineHostName();
    status_.version = QStringLiteral(TAVOREL_VERSION);
    status_.processId = QCoreApplication::applicationPid();
    status_.startedMs = services_.clock->now().toMSecsSinceEpoch();
    status_.restarts = restartCounts();
    status_.playlistMode = UsePlayList;
    // The screenshot lands in the program's folder, often the shown one too: it is no item.
    FileListBox.setOwnFiles({QFileInfo(BrevUtil->getstartdir()).canonicalFilePath() +
                             QStringLiteral("/SCREENSHOT.PNG")});
    // A path without a leading "/" names a place beside config.ini, whatever folder is current.
    const auto place = [this](ConfigKey key) {
        const QString path = readConfigText(*ini, key);
        return path.isEmpty() || path.startsWith(u'/') ? path : BrevUtil->getstartdir() + path;
    };
    statusFiles_ = std::make_unique<StatusFiles>(place(ConfigKey::StatusFile),
                                                 place(ConfigKey::MetricsFile), share::deadline());
    // A copy started by the board itself goes on telling what the copy before it failed on.
    if (CommandLine::arguments().size() > 1)
        takeLastError(status_, statusFiles_->previousStatus(),
                      Watchdog::stallLine(Watchdog::configuredTimeout()), status_.startedMs);
    writeStatus();
}

void TMainFrm::noteItem(const QString& kind, const QString& path) {
    status_.itemKind = kind;
    status_.itemPath = path;
    status_.itemSinceMs = services_.clock->now().toMSecsSinceEpoch();
    ++status_.itemsShown;
    writeStatus();
}

void TMainFrm::noteError(const QString& text) {
    // The share's lines may come from the threads of a call that was given up.
    if (QThread::currentThread() != thread())
        return;
    status_.lastError = text;
    status_.lastErrorMs = services_.clock->now().toMSecsSinceEpoch();
    ++status_.errors;
    writeStatus();
}

void TMainFrm::writeStatus() {
    if (!statusFiles_ || !statusFiles_->enabled())
        return;
    const std::int64_t now = services_.clock->now().toMSecsSinceEpoch();
    status_.writtenMs = now;
    status_.offByTimetable = BlankPanel->isVisible();
    const std::optional<bool> display = DisplayPower->displayOn();
    status_.displayPower =
        display ? (*display ? QStringLiteral("on") : QStringLiteral("off")) : QString();
    const bool answering = share::answering();
    if (!answering && status_.shareAnswering)
        status_.shareDownSinceMs = now;
    status_.shareAnswering = answering;
    status_.clipDecoder = status_.itemKind == QLatin1String("clip") && MediaPlayer1->IsOpen()
                              ? MediaPlayer1->VideoDecoder()
                              : QString();
    const ProcessMemory memory = processMemory();
    status_.boardMemoryBytes = memory.ownBytes;
    status_.webMemoryBytes = memory.childBytes;
    status_.webProcesses = memory.children;
    const QString failure = statusFiles_->write(status_);
    if (failure.isEmpty())
        return;
    // Straight to the log: through WriteLog the line would ask for the status file again.
    diag::error(failure);
    try {
        appendLogLine(BrevUtil->getstartdir() + QStringLiteral("ERROR.LOG"), failure,
                      services_.clock->today(), services_.regional->current());
    } catch (const std::exception&) {
        // No ERROR.LOG: the line is on stderr.
    }
}

void TMainFrm::screenshot(const QString& path) {
    // The window's own drawing, children included (picture, caption, the clip's last frame, the
    // page), so that it is the same on X11 and on Wayland, where no client may read the screen.
    const QImage shot = window()->grab().toImage();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QString failure;
    if (!shot.save(&buffer, "PNG")) {
        failure = QStringLiteral("SCREENSHOT.PNG cannot be made");
    } else {
        try {
            writeFileAtomically(path, png);
            return;
        } catch (const std::exception& e) {
            failure = QStringLiteral("SCREENSHOT.PNG cannot be written: ") + exceptionMessage(e);
        }
    }
    diag::error(failure);
    try {
        WriteLog(failure);
    } catch (const std::exception&) {
        // Nobody waits at the board for a box about it: stderr has it.
    }
}
