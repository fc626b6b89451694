// The playlist step of the slide tick: the search decides (content/playlistitemsearch.h), the
// window acts on its decision.

#include "content/playlistitemsearch.h"
#include "shell/mainfrm.h"

bool TMainFrm::PlaylistItemSearch() {
    const PlaylistSearchResult found = searchPlaylist(
        playlist.get(), *ini, [this](const QString& name) { return FileListBox.IndexOf(name); },
        playlistitemindex, *services_.clock);
    if (found.interval)
        NextImageTimer->setInterval(*found.interval);
    if (found.chosen) {
        imageindex = found.fileIndex;
        return true;
    }
    showMessage(playlistMessage);
    NextImageTimer->setEnabled(false);
    return false;
}

void TMainFrm::setSlideInterval(std::uint32_t interval) {
    NextImageTimer->setInterval(interval);
}
