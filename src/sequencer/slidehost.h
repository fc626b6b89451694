#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// What the slide tick needs from the window it runs in. The window shows the items; the tick
// decides which one and in what order the steps run.
class SlideHost {
  public:
    virtual ~SlideHost() = default;

    // NextImageTimer, which runs the next tick, and its interval.
    virtual void setSlideTimer(bool enabled) = 0;
    virtual std::uint32_t slideInterval() const = 0;
    virtual void setSlideInterval(std::uint32_t interval) = 0;
    // WBScroll, which scrolls a web page.
    virtual void stopScrolling() = 0;
    // Keeps the machine awake and the display on from now on.
    virtual void keepAwake() = 0;
    // Brings the window to the front.
    virtual void activate() = 0;
    virtual void setPictureVisible(bool visible) = 0;
    virtual void showMessage(const QString& text) = 0;
    virtual void hideMessage() = 0;
    virtual void refresh() = 0;
    virtual void processEvents() = 0;

    // The steps the tick dispatches to: the window's handlers themselves.
    virtual bool PlaylistItemSearch() = 0;
    virtual void showPicture(const QString& path) = 0;
    virtual void PlayVideo(const QString& path) = 0;
    virtual void ShowWebPage(const QString& path) = 0;
    virtual void CaptionStep() = 0;
    // Decodes a picture ahead for a later tick.
    virtual void prefetchPicture(const QString& path) = 0;
    // An item is up: the service manager that started the board learns that it is ready (only
    // the first call counts).
    virtual void boardReady() = 0;

    // Page loads the web view has ended since this copy started.
    virtual std::uint64_t webLoadsEnded() const = 0;
    // Starts a fresh copy of the board with the arguments given and then closes the window, as
    // REBOOT.APP does; false, with the window left open, when no fresh copy could be started.
    virtual bool handOverToFreshCopy(const QStringList& arguments) = 0;

    // The failure path: ERROR.LOG, a fresh copy of the board (started with the arguments given),
    // and the error report.
    virtual void WriteLog(const QString& text) = 0;
    virtual void startFreshCopy(const QStringList& arguments) = 0;
    virtual void reportFailure(const QString& text) = 0;
    // The arguments of the fresh copy that is started should this copy stall or crash from now
    // on, before its own failure path can run: the hand-over after the item just chosen.
    virtual void armFreshCopy(const QStringList& arguments) { (void)arguments; }
};
