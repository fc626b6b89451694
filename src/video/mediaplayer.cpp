/*
 * Adapts a TMediaBackend to the board's media-player commands. The constructor routes the back
 * end's frame and notice callbacks into frameArrived and noticeArrived: frames go to the display
 * panel, and an awaited notice becomes NotifyValue and a call of OnNotify. Every command records
 * its outcome through commandResult, which sets the state behind Error and ErrorMessage and
 * journals failures. Open and closeClip bracket a clip, remembering its file and the panel's
 * painted count so that closing can journal frames decoded against frames painted.
 */
#include "video/mediaplayer.h"

#include "core/diagnostics.h"

TMediaPlayer::TMediaPlayer(std::unique_ptr<TMediaBackend> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)) {
    // Both callbacks capture this; the back end is owned by this player, so it cannot call them
    // after the player is gone.
    backend_->onFrame = [this](const TVideoFrame& frame) { frameArrived(frame); };
    backend_->onNotice = [this](TMediaBackend::Notice notice, const QString& detail) {
        noticeArrived(notice, detail);
    };
}

TMediaPlayer::~TMediaPlayer() {
    Close();
}

void TMediaPlayer::setDisplay(TVideoPanel* display) {
    if (display_ == display)
        return;
    // The panel left behind is cleared so that it keeps no last frame of a clip it no longer
    // shows.
    if (display_)
        display_->clearFrame();
    display_ = display;
}

bool TMediaPlayer::IsOpen() const {
    return backend_->isOpen();
}

bool TMediaPlayer::HasVideo() const {
    return backend_->isOpen() && backend_->hasVideo();
}

quint64 TMediaPlayer::FramesDecoded() const {
    return backend_->framesDecoded();
}

void TMediaPlayer::Open() {
    Close();
    displayRect_ = QRect();
    // Without a display an empty size asks the back end for the clip's own size.
    const QSize frameSize = display_ ? display_->size() : QSize();
    QString failure;
    if (!backend_->open(FileName, frameSize, failure)) {
        // Recorded before the throw, so Error() reports the failure even when the exception is
        // caught.
        commandResult(false, failure);
        throw EMCIDeviceError(failure.isEmpty() ? QStringLiteral("Unknown error code") : failure);
    }
    commandResult(true, {});
    openedFile_ = FileName;
    // A baseline for the closing journal: if the panel had painted 500 frames at open and 620 at
    // close, this clip painted 120.
    paintedAtOpen_ = display_ ? display_->framesPainted() : 0;
    diag::event("video",
                openedFile_ + (backend_->hasVideo() ? QStringLiteral(": opened")
                                                    : QStringLiteral(": opened, no picture")));
}

void TMediaPlayer::Close() {
    closeClip(false);
}

void TMediaPlayer::CloseAtProgramEnd() {
    closeClip(true);
}

void TMediaPlayer::closeClip(bool programEnd) {
    if (!backend_->isOpen())
        return;
    // Read before closing, while the count still belongs to this clip.
    const quint64 decoded = backend_->framesDecoded();
    if (programEnd)
        backend_->closeAtProgramEnd();
    else
        backend_->close();
    // A clip closed before its end reports nothing.
    awaitingNotice_ = false;
    displayRect_ = QRect();
    commandResult(true, {});
    if (display_) {
        diag::event("video", QStringLiteral("%1: closed, %2 frames decoded, %3 painted")
                                 .arg(openedFile_)
                                 .arg(decoded)
                                 .arg(display_->framesPainted() - paintedAtOpen_));
        display_->clearFrame();
    }
}

void TMediaPlayer::setDisplayRect(const QRect& rect) {
    if (!HasVideo())
        return;
    if (rect.width() < 0 || rect.height() < 0) {
        commandResult(false, QStringLiteral("The display rectangle is invalid."));
        return;
    }
    displayRect_ = rect;
    // Only 0 by 0 selects the clip's own size; any other non-negative size is passed on as it is.
    const bool ownSize = rect.width() == 0 && rect.height() == 0;
    backend_->setFrameSize(ownSize ? QSize() : rect.size());
    commandResult(true, {});
}

void TMediaPlayer::requireOpen() const {
    if (!backend_->isOpen())
        throw EMCIDeviceError(QStringLiteral("No MCI device open"));
}

void TMediaPlayer::Rewind() {
    requireOpen();
    commandResult(backend_->seekToStart(), QStringLiteral("The clip could not be rewound."));
}

void TMediaPlayer::Play() {
    requireOpen();
    // The notify request is consumed here, so a later Play without setNotify reports nothing.
    awaitingNotice_ = notify_;
    notify_ = false;
    commandResult(backend_->play(), QStringLiteral("The clip could not be played."));
}

void TMediaPlayer::commandResult(bool ok, const QString& failure) {
    error_ = !ok;
    errorText_ = ok ? QString() : failure;
    if (!ok)
        diag::event("video", QStringLiteral("command failed: ") + failure);
}

void TMediaPlayer::frameArrived(const TVideoFrame& frame) {
    // Frames are placed at the display rectangle's top left, which is the panel's origin until a
    // rectangle is set.
    if (display_ && backend_->hasVideo())
        display_->setFrame(frame, displayRect_.topLeft());
}

void TMediaPlayer::noticeArrived(TMediaBackend::Notice notice, const QString& detail) {
    // Failures are journaled even when no notice is awaited.
    if (notice == TMediaBackend::Notice::Failed)
        diag::error(QStringLiteral("video failed: ") + openedFile_ + QStringLiteral(": ") + detail);
    if (!awaitingNotice_)
        return;
    // Cleared before OnNotify, so a notice is reported once and a Play started from OnNotify sets
    // it afresh.
    awaitingNotice_ = false;
    NotifyValue = notice == TMediaBackend::Notice::Ended ? nvSuccessful : nvFailure;
    if (OnNotify)
        OnNotify();
}
