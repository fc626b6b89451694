#include "shell/mainfrm.h"

#include "core/configcatalog.h"
#include "core/diagnostics.h"
#include "core/errorlog.h"
#include "core/errorreport.h"
#include "core/errors.h"
#include "core/itemfile.h"
#include "core/shareaccess.h"
#include "schedule/volumectrl.h"
#include "schedule/wayland/idleinhibitswitch.h"
#include "shell/placement.h"
#include "shell/wayland/fullscreenstage.h"
#include "shell/wayland/waylandsession.h"
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int designWidth = 819;
constexpr int designHeight = 536;

TTimer* makeTimer(QObject* owner, std::uint32_t interval, bool enabled, void (TMainFrm::*handler)(),
                  TMainFrm* frm, const ErrorPresenter& presenter) {
    auto* timer = new TTimer(owner, interval, enabled, presenter);
    timer->OnTimer = [frm, handler] { (frm->*handler)(); };
    return timer;
}

QList<QRect> monitorRects() {
    QList<QRect> rects;
    QStringList named;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        rects << g;
        named << QStringLiteral("%1 %2x%3+%4+%5")
                     .arg(screen->name())
                     .arg(g.width())
                     .arg(g.height())
                     .arg(g.x())
                     .arg(g.y());
    }
    // ShowOnMonitor counts in this order, which is Qt's: on a Wayland session it need not follow
    // the outputs' names or places, and it differs between Qt releases.
    diag::event("screens", named.join(QStringLiteral(", ")));
    return rects;
}

} // namespace

TMainFrm::TMainFrm(const TServices& services, QWidget* parent)
    : QWidget(parent), services_(services), prefetch_(std::make_unique<PicturePrefetcher>()) {
    setWindowTitle(QStringLiteral("Tavorel"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    move(0, 0);
    resize(designWidth, designHeight);

    // The stored layout.
    BrevUtil = new TBrevUtil(this, *services_.clock);
    NewFilesTimer = makeTimer(this, 10000, false, &TMainFrm::NewFilesTimerTimer, this,
                              services_.errorPresenter);
    NextImageTimer = makeTimer(this, 5000, false, &TMainFrm::NextImageTimerTimer, this,
                               services_.errorPresenter);
    NoFilesLabel.Caption = QStringLiteral("Tavorel Board 1.8 is loading...");
    NoFilesLabel.Bounds = QRect(0, 0, designWidth, designHeight);
    NoFilesLabel.Color = palette().color(QPalette::Window);

    MediaPlayer1 = new TMediaPlayer(services_.mediaBackend(), this);
    VideoPanel = new TVideoPanel(this);
    VideoPanel->setObjectName(QStringLiteral("VideoPanel"));
    VideoPanel->hide();
    MediaPlayer1->setDisplay(VideoPanel);
    MediaPlayer1->OnNotify = [this] {
        runReported([this] { MediaPlayer1Notify(); }, services_.errorPresenter);
    };
    // A Wayland session has no X screen saver: the compositor's idle inhibitor on the surface of
    // the board's top-level window (the full-screen stage, made at start-up) stands in for it.
    ScreenSaveSuppressor1 = new TScreenSaveSuppressor(
        this, onWaylandSession()
                  ? makeWaylandIdleInhibitSwitch(this, [this] { return window()->windowHandle(); })
                  : nullptr);

    SystemCritical = std::make_unique<TSystemCritical>(services_.inhibitors);
    DisplayPower = std::make_unique<TDisplayPower>(
        services_.displaySwitches, [this] { return window()->windowHandle(); },
        [this](const QString& line) {
            try {
                WriteLog(line);
            } catch (const std::exception&) {
                // Already on stderr; a log that cannot be written must not stop the tick.
            }
        });

    WebBrowser1 = new TWebBrowser(this, services_.webViewBackend, services_.errorPresenter);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->OnDocumentComplete = [this] { WebBrowser1DocumentComplete(); };
    WebBrowser1->OnNavigateError = [this] { WebBrowser1NavigateError(); };
    WBScroll = makeTimer(this, 40, false, &TMainFrm::WBScrollTimer, this, services_.errorPresenter);

    TransparentRichEdit1 = new TTransparentRichEdit(this);
    TransparentRichEdit1->setObjectName(QStringLiteral("TransparentRichEdit1"));
    TransparentRichEdit1->setGeometry(34, 408, 185, 89);
    TransparentRichEdit1->setText(QStringLiteral("TransparentRichEdit1"));

    BlankPanel = new TPanel(this);
    BlankPanel->setObjectName(QStringLiteral("BlankPanel"));
    BlankPanel->setFont(boardFont(11, false));
    BlankPanel->setFontColor(Qt::red);
    BlankPanel->setBevelOuter(TPanel::TBevel::Raised);
    BlankPanel->hide();

    Schedule =
        makeTimer(this, 10000, true, &TMainFrm::ScheduleTimer, this, services_.errorPresenter);
    SlideHost& slideHost = *this;
    slideTick_ = std::make_unique<SlideTick>(
        slideHost, SlideState{FileListBox, filepath.Text, imageindex, playlistitemindex,
                              UsePlayList, ShowFileName, PollSourceDrive, PreventScreenSaver,
                              playlist, *services_.clock, allowOutsideLinks_});
    // TAVOREL_WEB_LOADS_PER_COPY=N sets another number of page loads (tests and measurements),
    // 0 none.
    bool loadsGiven = false;
    const int loadsPerCopy =
        qEnvironmentVariableIntValue("TAVOREL_WEB_LOADS_PER_COPY", &loadsGiven);
    slideTick_->setWebLoadsPerCopy(loadsGiven && loadsPerCopy >= 0 ? std::uint64_t(loadsPerCopy)
                                                                   : defaultWebLoadsPerCopy);

    try {
        FormCreate();
    } catch (const std::exception& e) {
        startupError_ = exceptionMessage(e);
    } catch (...) {
        startupError_ = QStringLiteral("Unknown error");
    }
}

TMainFrm::~TMainFrm() = default;

void TMainFrm::FormCreate() {
    // Qt widgets always draw double-buffered.
    WebBrowser1->hide();
    // The share's two lines (it stopped answering, it answers again) go to ERROR.LOG too, without
    // the restart that a failure's lines bring.
    share::setLogSink([this](const QString& text) { WriteLog(text); });
    ini = std::make_unique<TIniFile>(BrevUtil->getstartdir() + QStringLiteral("config.ini"),
                                     *services_.clock, *services_.regional,
                                     TIniFile::Place::StartDirectory);
    FileListBox.setMask(readConfigText(*ini, ConfigKey::ImagesFileMask));
    // Taken before the folder list enters the folder: a relative folder names a place seen from
    // the directory the board started in.
    WebBrowser1->setAccessRule(TWebAccessRule{
        QDir::current().absoluteFilePath(readConfigText(*ini, ConfigKey::ImagesFolder)),
        readConfigSwitch(*ini, ConfigKey::AllowLocalAddresses)});
    FileListBox.ApplyFilePath(readConfigText(*ini, ConfigKey::ImagesFolder));
    filepath.Text = readConfigText(*ini, ConfigKey::ImagesFolder);
    allowOutsideLinks_ = readConfigSwitch(*ini, ConfigKey::AllowOutsideLinks);

    // Negative values from the file keep their unsigned 32-bit pattern.
    NewFilesTimer->setInterval(
        static_cast<std::uint32_t>(readConfigInteger(*ini, ConfigKey::NewFilesTimer)));
    NextImageTimer->setInterval(
        static_cast<std::uint32_t>(readConfigInteger(*ini, ConfigKey::NextImageTimer)));
    std::int32_t ShowOnMonitor = readConfigInteger(*ini, ConfigKey::ShowOnMonitor);
    Image1.Stretch = readConfigSwitch(*ini, ConfigKey::StretchImage);
    Image1.Proportional = readConfigSwitch(*ini, ConfigKey::KeepAspectRatio);
    if (readConfigSwitch(*ini, ConfigKey::PollSourceDrive))
        PollSourceDrive = true;

    PreventScreenSaver = false;
    if (readConfigSwitch(*ini, ConfigKey::StopScreenSaver)) {
        ScreenSaveSuppressor1->setActive(true);
        PreventScreenSaver = true;
    }

    try {
        VolumeLevel = GetMasterVolume(*services_.volume);
        VolumeLevelRead = true;
    } catch (const EOSError& e) {
        // A machine without any sound output (no sound server, no mixer) still shows its items;
        // the volume is left alone until a later start can read it.
        const QString line = QStringLiteral("The master volume cannot be read; videos leave it as "
                                            "it is until the next start: ") +
                             exceptionMessage(e).replace(QLatin1String("\r\n"), QLatin1String(" "));
        diag::error(line);
        try {
            WriteLog(line);
        } catch (const std::exception&) {
            // Already on stderr; a log that cannot be written must not stop the start.
        }
    }

    placement_.monitor = ShowOnMonitor;
    placement_.offsetX = readConfigInteger(*ini, ConfigKey::OffsetX);
    placement_.offsetY = readConfigInteger(*ini, ConfigKey::OffSetY);
    placement_.maxWidth = readConfigInteger(*ini, ConfigKey::MaxWidth);
    placement_.maxHeight = readConfigInteger(*ini, ConfigKey::MaxHeight);
    placeOnMonitor();
    watchScreens();

    setWindowColor(Qt::black);
    window()->setWindowFlags(window()->windowFlags() | Qt::FramelessWindowHint |
                             Qt::WindowStaysOnTopHint);
    // Nobody uses a pointer on the board; it stays hidden for the rest of the run.
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    ShowFileName = readConfigSwitch(*ini, ConfigKey::ShowFileName);

    NoFilesLabel.Bounds = QRect(0, 0, width(), height());
    NoFilesLabel.Transparent = true;
    imageindex = -1;
    UsePlayList = readConfigSwitch(*ini, ConfigKey::UsePlaylist);
    startStatusFiles();

    if (!UsePlayList) {
        Schedule->setEnabled(true);
        NewFilesTimer->setEnabled(true);
        NextImageTimer->setEnabled(true);
        return;
    }

    startPlaylist();
}

void TMainFrm::placeOnMonitor() {
    const QList<QRect> monitors = monitorRects();
    if (monitors.isEmpty())
        return; // no screen at all for now: the board runs on and is placed when one comes
    const int monitor = clampMonitor(placement_.monitor, static_cast<int>(monitors.size()));
    const QRect placed = placeWindow(monitors, monitor, placement_.offsetX, placement_.offsetY,
                                     placement_.maxWidth, placement_.maxHeight);
    if (!onWaylandSession()) {
        setGeometry(placed);
        return;
    }
    QScreen* output = QGuiApplication::screens().at(monitor);
    if (!stage_) {
        stage_ = new TFullScreenStage(output);
        stage_->hold(this, placed);
    } else {
        stage_->moveTo(output, placed);
    }
}

// A screen switched off and on, or to another input, goes and comes back; one may be turned or
// given another resolution. The board places itself again by the same rules once the changes have
// settled, on the monitor its settings name (the last one while that is gone).
void TMainFrm::watchScreens() {
    auto* settle = new QTimer(this);
    settle->setSingleShot(true);
    settle->setInterval(500);
    connect(settle, &QTimer::timeout, this, [this] {
        try {
            placeOnMonitor();
            diag::event("screens", QStringLiteral("placed again at %1,%2 %3x%4")
                                       .arg(x())
                                       .arg(y())
                                       .arg(width())
                                       .arg(height()));
        } catch (const std::exception& e) {
            diag::error(QStringLiteral("the board cannot be placed again: ") + exceptionMessage(e));
        }
    });
    const auto changed = [settle] { settle->start(); };
    const auto watch = [this, changed](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, changed);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [watch, changed](QScreen* screen) {
        watch(screen);
        changed();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, changed);
}

void TMainFrm::startPlaylist() {
    const QString playlistPath = filepath.Text + QStringLiteral("playlist.ini");
    // A share that does not tell in time leaves the choice to a later folder refresh, which runs
    // meanwhile so that the control files are obeyed; nothing is shown until then.
    std::optional<bool> there = share::tryIsFile(playlistPath);
    // A playlist that is a link out of the folder is no playlist of the folder's.
    if (there && *there &&
        share::checkItemFile(filepath.Text, QStringLiteral("playlist.ini"), allowOutsideLinks_,
                             services_.clock->now().toMSecsSinceEpoch())
                .state == share::ItemFileState::Missing)
        there = false;
    playlistPending_ = !there;
    if (playlistPending_) {
        NewFilesTimer->setEnabled(true);
        return;
    }
    if (!*there) {
        showMessage(QStringLiteral("Cannot find playlist. Expecting it in ") + filepath.Text +
                    QStringLiteral("playlist.ini") +
                    QStringLiteral(", if you do not want to use a playlist then edit config.ini "
                                   "and set UsePlaylist to 0"));
        return;
    }
    playlist = std::make_unique<TIniFile>(playlistPath, *services_.clock, *services_.regional);
    if (playlist->SectionExists(QStringLiteral("Item1"))) {
        playlistitemindex = 1;
        NextImageTimer->setEnabled(true);
        NewFilesTimer->setEnabled(true);
    } else {
        showMessage(QStringLiteral("Playlist in ") + filepath.Text +
                    QStringLiteral("playlist.ini") +
                    QStringLiteral(", has no items. Populate with items, or turnoff playlist in "
                                   "config.ini"));
    }
}

void TMainFrm::FormClose() {
    if (VolumeLevelRead)
        SetMasterVolume(VolumeLevel, *services_.volume);
    // The program ends next: a clip stuck in a read of the share is not waited for.
    MediaPlayer1->CloseAtProgramEnd();
}

void TMainFrm::WriteLog(const QString& text) {
    noteError(text);
    appendLogLine(BrevUtil->getstartdir() + QStringLiteral("ERROR.LOG"), text,
                  services_.clock->today(), services_.regional->current());
    diag::event("logged", text);
}

void TMainFrm::showMessage(const QString& text) {
    NoFilesLabel.Caption = text;
    NoFilesLabel.Visible = true;
    diag::event("message", text);
    update();
}

void TMainFrm::reportStartupError() {
    if (startupError_.isEmpty())
        return;
    const QString message = std::exchange(startupError_, QString());
    reportError(message, services_.errorPresenter);
}

bool TMainFrm::closeForm() {
    diag::event("close", QStringLiteral("the window closes"));
    if (endingChanged)
        endingChanged(true);
    if (!runReported([this] { FormClose(); }, services_.errorPresenter)) {
        if (endingChanged)
            endingChanged(false);
        return false;
    }
    QCoreApplication::exit(0);
    return true;
}

void TMainFrm::Close() {
    if (closeForm())
        hide();
}

void TMainFrm::closeEvent(QCloseEvent* event) {
    if (closeForm())
        event->accept();
    else
        event->ignore();
}

void TMainFrm::setWindowColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

void TMainFrm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Image1.paint(painter, size());
    NoFilesLabel.paint(painter);
}

void TMainFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The video, web and blank layers fill the window; the caption box keeps its own place.
    VideoPanel->setGeometry(rect());
    WebBrowser1->setGeometry(rect());
    BlankPanel->setGeometry(rect());
}
