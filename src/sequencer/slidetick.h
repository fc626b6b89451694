#pragma once

#include "content/folderlist.h"
#include "core/filekind.h"
#include "core/inifile.h"
#include "sequencer/failurehandover.h"
#include "sequencer/slidehost.h"
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Where the show stands. The slide tick reads and moves it; the window owns it.
struct SlideState {
    TFileListBox& files;
    const QString& folder; // with its trailing "/"
    std::int32_t& imageindex;
    std::int32_t& playlistitemindex;
    const bool& usePlayList;
    const bool& showFileName;
    const bool& pollSourceDrive;
    const bool& preventScreenSaver;
    const std::unique_ptr<TIniFile>& playlist;
    // What an item must be to be shown (see core/itemfile.h): the clock tells a file still being
    // written; allowOutsideLinks lets symbolic links out of the folder count (config.ini).
    const TClock& clock;
    const bool& allowOutsideLinks;
};

// The page loads after which a copy hands its show over to a fresh one: at one page every 10 s,
// about every eleven hours, before the memory the web engine keeps reaches 5 MB.
inline constexpr std::uint64_t defaultWebLoadsPerCopy = 4000;

// The slide tick: each run moves the show on by one item, and any failure on the way is logged and
// ends in a fresh copy of the board, which is handed the position to go on with (see
// failurehandover.h).
class SlideTick {
  public:
    SlideTick(SlideHost& host, SlideState state) : host_(host), state_(state) {}

    // At start-up, once the settings are read: the hand-over this copy was started with, if any.
    // Puts the show at its position, and when a whole round failed lengthens the wait for the
    // first item (the slide interval goes back to its own value at that item). A hand-over of the
    // other mode, or of a playlist that did not start, is dropped and the show begins at the start.
    void takeHandover(const std::optional<FailureHandover>& handover);

    // A copy whose web view has ended this many page loads hands the show over to a fresh copy
    // at the start of the next tick, which would have shown the next item: the fresh copy shows
    // it. Qt WebEngine's browser side runs in the board's process and keeps about a kilobyte of
    // every page load for good, which nothing from outside it frees; a fresh process is the
    // only way to give it back. 0: never.
    void setWebLoadsPerCopy(std::uint64_t loads);

    // One tick of NextImageTimer.
    void run();

  private:
    // name: the item's entry in the folder list.
    void showItem(const QString& name);
    void dispatch(ItemKind kind, const QString& path);
    void prefetchNextPicture();
    void pollSourceDrive();
    // itemReached: the tick had chosen its item when it failed.
    void slideFailed(const QString& text, bool itemReached);
    FailureHandover handoverAfter(bool itemReached) const;
    // Where the show stands (`current`) and where it goes on (`next`, which `exists` may find
    // past the end); itemReached: the current item was chosen and not yet passed.
    struct Position {
        std::int32_t current = 0;
        std::int32_t next = 0;
        std::function<bool(std::int32_t)> exists;
    };
    Position position(bool itemReached) const;
    // True when the show was handed over to a fresh copy, and this tick must do nothing more.
    bool renewed();
    void pauseFirstItem();

    SlideHost& host_;
    SlideState state_;
    // What this copy was started with; kept for its own failure.
    std::optional<FailureHandover> received_;
    // The slide interval to go back to at the next tick, after the pause of a failed round.
    std::optional<std::uint32_t> intervalAfterPause_;
    std::uint64_t webLoadsPerCopy_ = 0;
    // The page loads at which the show is next handed over (0: never).
    std::uint64_t renewAt_ = 0;
};
