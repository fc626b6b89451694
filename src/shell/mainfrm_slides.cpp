// The slide tick (see sequencer/slidetick.h) and what it asks of the window.

#include "brevutil/commandline.h"
#include "core/errorreport.h"
#include "core/restart.h"
#include "core/servicenotify.h"
#include "pictures/fittedpicture.h"
#include "shell/mainfrm.h"
#include <QCoreApplication>

// Each firing of NextImageTimer runs one slide tick; MediaPlayer1Notify also calls this directly
// when a clip ends.
void TMainFrm::NextImageTimerTimer() {
    slideTick_->run();
}

void TMainFrm::takeFailureHandover() {
    slideTick_->takeHandover(readFailureHandover(CommandLine::arguments()));
}

void TMainFrm::setSlideTimer(bool enabled) {
    NextImageTimer->setEnabled(enabled);
}

std::uint32_t TMainFrm::slideInterval() const {
    return NextImageTimer->Interval();
}

void TMainFrm::stopScrolling() {
    WBScroll->setEnabled(false);
}

// The program's end withdraws this request with SetIsCritical(false).
void TMainFrm::keepAwake() {
    SystemCritical->SetIsCritical(true);
}

void TMainFrm::activate() {
    activateWindow();
}

void TMainFrm::setPictureVisible(bool visible) {
    Image1.Visible = visible;
}

void TMainFrm::hideMessage() {
    NoFilesLabel.Visible = false;
}

void TMainFrm::refresh() {
    update();
}

void TMainFrm::processEvents() {
    QCoreApplication::processEvents();
}

void TMainFrm::showPicture(const QString& path) {
    // A picture the share does not deliver in time is skipped as a missing file is: the item on
    // screen stays.
    std::optional<FittedPicture> ready = prefetch_->picture(path, Image1.fitFor(size()));
    // An empty result means the share did not deliver the picture in time, so the item on screen
    // stays and nothing is noted.
    if (!ready)
        return;
    // The picture is drawn on the window's own surface, beneath the child layers, so the web and
    // video layers must be hidden for it to show.
    WebBrowser1->hide();
    VideoPanel->hide();
    Image1.setPicture(std::move(*ready));
    update();
    noteItem(QStringLiteral("picture"), path);
}

void TMainFrm::prefetchPicture(const QString& path) {
    prefetch_->prefetch(path, Image1.fitFor(size()));
}

void TMainFrm::boardReady() {
    ServiceNotify::boardReady();
}

void TMainFrm::startFreshCopy(const QStringList& arguments) {
    // The flag goes out before the restart so that a stall or crash from here on starts no second
    // fresh copy.
    if (endingChanged)
        endingChanged(true);
    restartAfterFailure(*BrevUtil, arguments);
}

std::uint64_t TMainFrm::webLoadsEnded() const {
    return WebBrowser1->loadsEnded();
}

bool TMainFrm::handOverToFreshCopy(const QStringList& arguments) {
    // Close runs FormClose each time it is called.
    return restartForRenewal(*BrevUtil, arguments, [this] { Close(); });
}

void TMainFrm::armFreshCopy(const QStringList& arguments) {
    // The callback may be unset.
    if (armFreshCopyArguments)
        armFreshCopyArguments(arguments);
}

void TMainFrm::reportFailure(const QString& text) {
    reportError(text, services_.errorPresenter);
}
