// The caption step of the slide tick.

#include "captions/captionlayout.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/filenames.h"
#include "core/itemfile.h"
#include "core/logtext.h"
#include "core/shareaccess.h"
#include "shell/mainfrm.h"

namespace {

void hideCaption(TTransparentRichEdit* overlay) {
    if (overlay->isVisible())
        diag::event("caption", QStringLiteral("hidden"));
    overlay->hide();
}

} // namespace

// A caption dropped for its size: one line in the journal each time, and one in ERROR.LOG the first
// time for each message, so that a caption shown every few minutes does not fill the log.
void TMainFrm::noteDroppedCaption(const QString& message) {
    diag::error(QStringLiteral("caption dropped: ") + message);
    if (droppedCaptions_.contains(message))
        return;
    if (droppedCaptions_.size() >= 64)
        droppedCaptions_.clear();
    droppedCaptions_.insert(message);
    try {
        WriteLog(QStringLiteral("Caption dropped: ") + escapeControlCharacters(message));
    } catch (const std::exception&) {
        // Already in the journal; the item is shown all the same.
    }
}

void TMainFrm::CaptionStep() {
    if (!UsePlayList || !playlist) {
        hideCaption(TransparentRichEdit1);
        return;
    }
    const QString section = QStringLiteral("Item") + QString::number(playlistitemindex);
    const QString name = playlist->ReadString(section, QStringLiteral("AddRichText"), QString());
    if (name.isEmpty()) {
        hideCaption(TransparentRichEdit1);
        return;
    }
    // A caption file that is missing is no failure: the item is shown without one. Nor is one the
    // share does not deliver in time, one outside the folder, or one still being written.
    const QString path = filepath.Text + name;
    const bool there = share::checkItemFile(filepath.Text, name, allowOutsideLinks_,
                                            services_.clock->now().toMSecsSinceEpoch())
                           .state == share::ItemFileState::Ready;
    std::optional<QByteArray> bytes;
    try {
        if (there)
            bytes = share::call<QByteArray>(
                path, [path] { return TTransparentRichEdit::ReadFile(path); });
        if (bytes) {
            // The picture layer fills the window, and so does the overlay.
            TransparentRichEdit1->setGeometry(rect());
            TransparentRichEdit1->LoadFromBytes(*bytes);
        }
    } catch (const ECaptionTooLarge& e) {
        // Too long to lay out in the time an item has: the item is shown without it.
        noteDroppedCaption(displayFileName(path) + QStringLiteral(": ") + exceptionMessage(e));
        bytes.reset();
    }
    if (!bytes) {
        hideCaption(TransparentRichEdit1);
        return;
    }

    // Without a picture there is no width to scale to: the zoom stays as it is.
    if (const std::optional<long long> zoom = captionZoom(width(), Image1.PictureWidth()))
        TransparentRichEdit1->SetZoom(*zoom);
    const int vAlign = playlist->ReadInteger(section, QStringLiteral("TextVAlign"), 0);
    const int top = captionTop(vAlign, height(), TransparentRichEdit1->RenderedHeight());
    TransparentRichEdit1->move(0, top);
    TransparentRichEdit1->show();
    TransparentRichEdit1->update();
    diag::event("caption", QStringLiteral("%1 zoom %2 scale %3/64 top %4")
                               .arg(path)
                               .arg(TransparentRichEdit1->Zoom())
                               .arg(TransparentRichEdit1->Scale())
                               .arg(top));
}
