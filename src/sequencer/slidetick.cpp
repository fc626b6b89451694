#include "sequencer/slidetick.h"

#include "content/drivepoll.h"
#include "content/drivetext.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/filekind.h"
#include "core/filenames.h"
#include "core/itemfile.h"
#include "core/logtext.h"
#include "core/shareaccess.h"
#include <algorithm>
#include <utility>

namespace {

// The message of a failure, followed by those of the failures nested in it, one per line. A
// message may name a file of the folder, or quote a library: it makes one line whatever it holds.
QString failureText(const std::exception& e) {
    QString text = escapeControlCharacters(exceptionMessage(e));
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        text += QStringLiteral("\r\n") + failureText(inner);
    } catch (...) {
    }
    return text;
}

ItemKind kindOf(const QString& path) {
    return fileKindOf(path).item;
}

} // namespace

void SlideTick::takeHandover(const std::optional<FailureHandover>& handover) {
    received_ = handover;
    // The mode may have changed in config.ini meanwhile; a playlist that did not start has no
    // position.
    if (received_ && (received_->playlist != state_.usePlayList ||
                      (state_.usePlayList && state_.playlistitemindex != 1)))
        received_.reset();
    const std::int32_t start = received_ ? received_->next : (state_.usePlayList ? 1 : 0);
    host_.armFreshCopy({handoverBeforeFirstItem(state_.usePlayList, start).argument()});
    if (!received_)
        return;
    if (state_.usePlayList)
        state_.playlistitemindex = received_->next;
    else
        state_.imageindex = received_->next - 1;
    diag::event("restart", QStringLiteral("the show goes on at position %1").arg(received_->next));
    if (received_->roundFailed())
        pauseFirstItem();
}

// The show waits for the first item of the next round longer than usual.
void SlideTick::pauseFirstItem() {
    const std::uint32_t interval = host_.slideInterval();
    if (interval == 0)
        return; // a show that never moves on stays so
    const std::uint32_t pause = std::max<std::uint32_t>(interval, failedRoundPauseMs);
    host_.setSlideInterval(pause);
    intervalAfterPause_ = interval;
    diag::event("restart", QStringLiteral("every item of a round failed: the next round begins "
                                          "in %1 s")
                               .arg(pause / 1000));
}

void SlideTick::run() {
    if (const auto interval = std::exchange(intervalAfterPause_, std::nullopt))
        host_.setSlideInterval(*interval);
    bool itemReached = false;
    try {
        if (renewed())
            return;
        host_.setSlideTimer(false);
        host_.stopScrolling();
        if (state_.preventScreenSaver)
            host_.keepAwake();
        if (state_.pollSourceDrive)
            pollSourceDrive();
        host_.activate();

        if (state_.files.Count() == 0) {
            host_.setPictureVisible(false);
            host_.showMessage(
                QStringLiteral("NO PICTURE FILES LOCATED IN ") + state_.folder +
                QStringLiteral(" OR FILE MASK SET TO EXCLUDE ALL PICTURE FILES IN FOLDER"));
            return;
        }
        host_.setPictureVisible(true);
        host_.hideMessage();
        ++state_.imageindex;
        if (state_.imageindex >= state_.files.Count())
            state_.imageindex = 0;
        if (state_.usePlayList && !host_.PlaylistItemSearch())
            return;

        const QString path = state_.folder + state_.files.Item(state_.imageindex);
        if (state_.showFileName)
            host_.showMessage(displayFileName(path));
        else
            host_.hideMessage();
        host_.refresh();

        try {
            itemReached = true;
            // A crash or a stall while this item is up goes on after it, as its failure would.
            host_.armFreshCopy({handoverAfter(true).argument()});
            showItem(state_.files.Item(state_.imageindex));
            host_.boardReady();
            prefetchNextPicture();
        } catch (...) {
            host_.processEvents();
            throw;
        }
        host_.processEvents();
    } catch (const std::exception& e) {
        slideFailed(failureText(e), itemReached);
    } catch (...) {
        slideFailed(QStringLiteral("Unknown error"), itemReached);
    }
}

void SlideTick::showItem(const QString& name) {
    const QString path = state_.folder + name;
    // A file deleted since the last refresh is skipped silently; the item on screen stays. So is
    // a file the share does not deliver in time, one still being written, and one the folder's
    // rules do not let it show. The media back end opens a clip and reads its start on the UI
    // thread, so of a clip the start must have come in time already.
    const ItemKind kind = kindOf(path);
    const share::ItemFileCheck check =
        share::checkItemFile(state_.folder, name, state_.allowOutsideLinks,
                             state_.clock.now().toMSecsSinceEpoch(), kind == ItemKind::Video);
    if (check.state != share::ItemFileState::Ready) {
        host_.setSlideTimer(true);
    } else {
        diag::event("item", path);
        try {
            dispatch(kind, path);
        } catch (...) {
            // A file that changed while it was read was still arriving: it is shown once it has
            // stood still, and is no failure.
            if (share::stampOf(path) == check.stamp)
                throw;
            diag::event("skip", QStringLiteral("changed while read: ") + path);
            host_.setSlideTimer(true);
        }
    }
    host_.CaptionStep();
    if (state_.usePlayList)
        ++state_.playlistitemindex;
}

void SlideTick::dispatch(ItemKind kind, const QString& path) {
    switch (kind) {
    case ItemKind::Picture:
        host_.showPicture(path);
        host_.setSlideTimer(true);
        break;
    case ItemKind::Video:
        host_.PlayVideo(path);
        break;
    case ItemKind::WebPage:
        host_.ShowWebPage(path);
        break;
    case ItemKind::Unsupported:
        host_.showMessage(QStringLiteral("Unsupported File: ") + displayFileName(path));
        host_.setSlideTimer(true);
        break;
    }
}

// While an item is on screen, the picture that the next tick will show is decoded ahead: in folder
// mode the next position of the list, in playlist mode the file of the section the next search
// starts at. Whether it is used is decided at the tick; a guess that proves wrong costs nothing.
void SlideTick::prefetchNextPicture() {
    try {
        const int count = state_.files.Count();
        if (count == 0)
            return;
        QString name;
        const std::int32_t next = state_.imageindex + 1;
        if (!state_.usePlayList) {
            name = state_.files.Item(next >= count ? 0 : next);
        } else if (state_.playlist) {
            QString section = QStringLiteral("Item%1").arg(state_.playlistitemindex);
            if (!state_.playlist->SectionExists(section))
                section = QStringLiteral("Item1");
            const int index = state_.files.IndexOf(
                state_.playlist->ReadString(section, QStringLiteral("FileName"), QString()));
            if (index < 0)
                return;
            name = state_.files.Item(index);
        }
        const QString path = state_.folder + name;
        if (!name.isEmpty() && kindOf(path) == ItemKind::Picture)
            host_.prefetchPicture(path);
    } catch (...) {
        // Only a guess: the tick that shows the item reads it in any case.
    }
}

void SlideTick::pollSourceDrive() {
    // Finding the drive may stat the folder itself (where no mount point names it): a share that
    // does not tell in time is not polled this time.
    const QString folder = state_.folder;
    const std::optional<QString> drive = share::call<QString>(
        QStringLiteral("drive of ") + folder, [folder] { return driveText(folder); },
        /*answerTells=*/false);
    if (!drive)
        return;
    diag::event("poll", drive->isEmpty() ? QStringLiteral("(no drive)") : *drive);
    pollDrive(*drive);
}

void SlideTick::slideFailed(const QString& text, bool itemReached) {
    diag::error(QStringLiteral("slide failed: ") + text);
    QString logError;
    try {
        host_.WriteLog(text);
        host_.WriteLog(QStringLiteral("On Item: ") +
                       escapeControlCharacters(
                           displayFileName(state_.folder + state_.files.Item(state_.imageindex))));
    } catch (const std::exception& e) {
        logError = exceptionMessage(e);
    }
    host_.startFreshCopy({handoverAfter(itemReached).argument()});
    if (!logError.isEmpty())
        host_.reportFailure(logError);
}

SlideTick::Position SlideTick::position(bool itemReached) const {
    Position p;
    if (state_.usePlayList) {
        // The search moves the section number on only once the item has been shown.
        p.current = state_.playlistitemindex;
        p.next = itemReached ? state_.playlistitemindex + 1 : state_.playlistitemindex;
        p.exists = [&playlist = state_.playlist](std::int32_t section) {
            return playlist && playlist->SectionExists(QStringLiteral("Item%1").arg(section));
        };
    } else {
        p.current = state_.imageindex;
        p.next = state_.imageindex + 1;
        int count = 0;
        try {
            count = state_.files.Count();
        } catch (...) {
            // The folder may be what failed: the fresh copy wraps by its own list.
            count = p.next + 1;
        }
        p.exists = [count](std::int32_t index) { return index >= 0 && index < count; };
    }
    return p;
}

FailureHandover SlideTick::handoverAfter(bool itemReached) const {
    const Position p = position(itemReached);
    return handoverAfterFailure(received_, state_.usePlayList, p.current, p.next, p.exists);
}

void SlideTick::setWebLoadsPerCopy(std::uint64_t loads) {
    webLoadsPerCopy_ = loads;
    renewAt_ = loads;
}

bool SlideTick::renewed() {
    if (renewAt_ == 0)
        return false;
    const std::uint64_t loads = host_.webLoadsEnded();
    if (loads < renewAt_)
        return false;
    // Between two ticks the item of the last one is shown in full and the next is not chosen
    // yet: the fresh copy goes on where this tick would have.
    const Position p = position(false);
    const FailureHandover handover = handoverForRenewal(state_.usePlayList, p.next, p.exists);
    if (host_.handOverToFreshCopy({handover.argument()})) {
        diag::notice("restart",
                     QStringLiteral("the web view has ended %1 page loads: a fresh copy goes on "
                                    "at position %2")
                         .arg(loads)
                         .arg(handover.next));
        return true;
    }
    diag::error(QStringLiteral("the web view has ended %1 page loads, and no fresh copy could be "
                               "started: this copy goes on")
                    .arg(loads));
    renewAt_ = loads + webLoadsPerCopy_;
    return false;
}
