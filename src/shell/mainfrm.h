#pragma once

#include "brevutil/brevutil.h"
#include "captions/transparentrichedit.h"
#include "content/folderlist.h"
#include "content/folderpolling.h"
#include "core/boardstatus.h"
#include "core/inifile.h"
#include "core/statusfiles.h"
#include "core/timer.h"
#include "pictures/image.h"
#include "pictures/pictureprefetch.h"
#include "schedule/powermgmt.h"
#include "schedule/scheduletick.h"
#include "schedule/screensavesuppressor.h"
#include "sequencer/slidetick.h"
#include "shell/messagelabel.h"
#include "shell/services.h"
#include "video/mediaplayer.h"
#include "video/panel.h"
#include "web/webbrowser.h"
#include <QSet>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

// The board's one window. It covers one monitor and shows the items of one folder; everything it
// does is driven by its four timers and the events of its video and web layers.
//
// Layers, bottom to top: the window's own surface with the picture (Image1) and the message label
// (NoFilesLabel) drawn on it, then the child layers VideoPanel, WebBrowser1, TransparentRichEdit1
// and BlankPanel. The children are alien widgets, never native windows, so that a transparent
// caption shows what lies beneath it.
//
// The handlers are short: the logic of each step lives in its subsystem (the slide tick in
// sequencer/, the playlist step and the folder refresh in content/, the timetable tick in
// schedule/), which reaches the window only through the host interface it names.
class TFullScreenStage;

class TMainFrm : public QWidget, private SlideHost, private ScheduleHost, private ControlFileHost {
    Q_OBJECT
  public:
    // Builds the parts from the stored layout, then runs start-up (FormCreate). An error during
    // start-up is held back and reported once the window is on screen (see reportStartupError).
    // Each part gets the service it needs from services.
    explicit TMainFrm(const TServices& services, QWidget* parent = nullptr);
    ~TMainFrm() override;

    // Parts, in the order they are created.
    TFileListBox FileListBox;
    TBrevUtil* BrevUtil;
    TTimer* NewFilesTimer;
    TTimer* NextImageTimer;
    struct {
        QString Text;
    } filepath;
    TImage Image1;
    TLabel NoFilesLabel;
    TMediaPlayer* MediaPlayer1;
    TVideoPanel* VideoPanel;
    TScreenSaveSuppressor* ScreenSaveSuppressor1;
    // The request that keeps the machine awake. The program's end withdraws it
    // (SetIsCritical(false)) while the application and its display still exist.
    std::unique_ptr<TSystemCritical> SystemCritical;
    // The display switched off and on by the timetable (DisplayOff).
    std::unique_ptr<TDisplayPower> DisplayPower;
    TWebBrowser* WebBrowser1;
    TTimer* WBScroll;
    TTransparentRichEdit* TransparentRichEdit1;
    TPanel* BlankPanel;
    TTimer* Schedule;

    // Event handlers.
    void FormCreate();
    void FormClose();
    void NewFilesTimerTimer();
    void NextImageTimerTimer();
    void ScheduleTimer();
    void WBScrollTimer();
    void MediaPlayer1Notify();
    void WebBrowser1DocumentComplete();
    void WebBrowser1NavigateError();

    // The presenters the slide tick dispatches to, and its playlist and caption steps.
    void PlayVideo(const QString& fullPath) override;
    void ShowWebPage(const QString& fullPath) override;
    // Chooses the next playlist item: sets imageindex and NextImageTimer's interval and returns
    // true, or shows the playlist message, stops NextImageTimer and returns false.
    bool PlaylistItemSearch() override;
    // Shows or hides the caption overlay for the item just dispatched.
    void CaptionStep() override;

    // Asks the window to close as the board itself does (control files): FormClose runs, and when
    // it succeeds the program ends once the calling handler has returned. Every call runs
    // FormClose again.
    void Close();

    // Appends one line to ERROR.LOG in the start directory (see appendLogLine).
    void WriteLog(const QString& text) override;

    // Shows a text in the message label (and in the journal when diagnostics are on).
    void showMessage(const QString& text) override;

    // Once the window is built: goes on with the show where the copy that failed before this one
    // handed it on (the hand-over on the command line), if it did.
    void takeFailureHandover();
    // Handed the arguments of the fresh copy that the watchdog or the crash handler would start,
    // each time the show chooses its next item.
    std::function<void(const QStringList&)> armFreshCopyArguments;
    // Told true as the board begins its end (its close, or a fresh copy started after a failure),
    // so that a stall or a crash from then on starts no second fresh copy; false when a close
    // failed and the board goes on.
    std::function<void(bool)> endingChanged;

    // Reports the start-up error, if any, through the default error report. Called once the window
    // is shown, so that the window is on screen behind the report.
    void reportStartupError();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    bool closeForm();
    // Puts the window where the settings place it on the monitors there are now.
    void placeOnMonitor();
    void watchScreens();
    struct Placement {
        int monitor = 0;
        int offsetX = 0;
        int offsetY = 0;
        int maxWidth = 0;
        int maxHeight = 0;
    } placement_;
    // The full-screen window a Wayland session shows the board in.
    TFullScreenStage* stage_ = nullptr;
    // A failure of the board's own scripts in a page: to the journal and ERROR.LOG, never to a
    // box that waits for somebody; the show goes on.
    void logWebFailure(const QString& text);
    // Playlist mode's end of start-up: the playlist found and with items starts the show, else
    // its message stays. Run again by the folder refresh while playlistPending_.
    void startPlaylist();

    TServices services_;
    void setWindowColor(const QColor& color);

    // SlideHost (mainfrm_slides.cpp).
    void setSlideTimer(bool enabled) override;
    std::uint32_t slideInterval() const override;
    void stopScrolling() override;
    void keepAwake() override;
    void activate() override;
    void setPictureVisible(bool visible) override;
    void hideMessage() override;
    void refresh() override;
    void processEvents() override;
    void showPicture(const QString& path) override;
    void prefetchPicture(const QString& path) override;
    void startFreshCopy(const QStringList& arguments) override;
    std::uint64_t webLoadsEnded() const override;
    bool handOverToFreshCopy(const QStringList& arguments) override;
    void reportFailure(const QString& text) override;
    void armFreshCopy(const QStringList& arguments) override;
    // SlideHost's and ScheduleHost's (mainfrm_slides.cpp).
    void boardReady() override;
    // SlideHost's (mainfrm_playlist.cpp).
    void setSlideInterval(std::uint32_t interval) override;
    // ScheduleHost (mainfrm_schedule.cpp).
    bool blankShown() const override;
    void hideBlank() override;
    void showBlank(const QString& text) override;
    // ControlFileHost (mainfrm_polling.cpp).
    void closeBoard() override;
    void reboot() override;
    void screenshot(const QString& path) override;

    // The status and metrics files (mainfrm_status.cpp): started from config.ini, filled at the
    // window's events (an item shown, an error logged, the timetable tick) and written at each.
    void startStatusFiles();
    void noteItem(const QString& kind, const QString& path);
    void noteError(const QString& text);
    void writeStatus();
    BoardStatus status_;
    std::unique_ptr<StatusFiles> statusFiles_;

    // The board's state, shared by its handlers (the names its handlers have always used).
    std::unique_ptr<TIniFile> ini;
    std::unique_ptr<TIniFile> playlist;
    std::int32_t imageindex = 0;
    std::int32_t playlistitemindex = 0;
    bool ShowFileName = false;
    bool PollSourceDrive = false;
    bool PreventScreenSaver = false;
    float VolumeLevel = 0;
    // Whether start-up could read VolumeLevel; without it videos and the close leave the volume
    // alone.
    bool VolumeLevelRead = false;
    bool UsePlayList = false;

    QString startupError_;
    // Symbolic links out of the pictures folder count as its files (config.ini).
    bool allowOutsideLinks_ = false;
    void noteDroppedCaption(const QString& message);
    QSet<QString> droppedCaptions_;
    // The share did not tell at start-up whether the playlist is there.
    bool playlistPending_ = false;
    std::unique_ptr<PicturePrefetcher> prefetch_;
    std::unique_ptr<SlideTick> slideTick_;
};
