/*
 * Puts the board inside a black full-screen window on one output and hands the stage's close on to
 * the board. The board is placed by subtracting the output's top-left from its area. moveTo asks
 * for full screen again only when the output changes, and always re-places the board. The first
 * show arms a single check, three seconds later, that logs if the compositor ignored the request
 * or chose another output.
 */
#include "shell/wayland/fullscreenstage.h"

#include "core/diagnostics.h"
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// The compositor answers the full-screen request with its first configure, long before this.
constexpr int fullScreenCheckMs = 3000;

} // namespace

TFullScreenStage::TFullScreenStage(QScreen* output) : output_(output) {
    setWindowTitle(QStringLiteral("Tavorel"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    // The full-screen request names the output of the window's screen.
    setScreen(output);
    setGeometry(output->geometry());
    setWindowState(Qt::WindowFullScreen);
}

void TFullScreenStage::hold(QWidget* board, const QRect& area) {
    board_ = board;
    board->setParent(this);
    // For example, area (1920,0,1280,720) on an output starting at (1920,0) gives the child
    // (0,0,1280,720).
    board->setGeometry(area.translated(-output_->geometry().topLeft()));
}

void TFullScreenStage::moveTo(QScreen* output, const QRect& area) {
    if (output != output_) {
        output_ = output;
        setScreen(output);
        if (QWindow* window = windowHandle())
            window->setScreen(output);
        setGeometry(output->geometry());
        // A full-screen window is full screen on its first output; asked again, the compositor
        // makes it so on the new one.
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        setWindowState(windowState() | Qt::WindowFullScreen);
    }
    if (board_)
        board_->setGeometry(area.translated(-output_->geometry().topLeft()));
}

void TFullScreenStage::closeEvent(QCloseEvent* event) {
    // With no board held, the close is always accepted.
    if (!board_ || board_->close())
        event->accept();
    else
        event->ignore();
}

void TFullScreenStage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show schedules the check; showing the stage again after hiding it does not.
    if (checked_)
        return;
    checked_ = true;
    // With the stage as context, the check never runs after the stage is destroyed.
    QTimer::singleShot(fullScreenCheckMs, this, [this] { checkFullScreen(); });
}

void TFullScreenStage::checkFullScreen() {
    const QWindow* window = windowHandle();
    // Skipped if the stage is hidden by then or the output is gone, which clears the QPointer.
    if (!window || !isVisible() || !output_)
        return;
    if (!(window->windowStates() & Qt::WindowFullScreen))
        diag::error(QStringLiteral("the compositor did not make the window full screen on %1; the "
                                   "board shows in an ordinary window")
                        .arg(output_->name()));
    else if (window->screen() != output_)
        diag::error(QStringLiteral("the compositor put the full-screen window on %1 instead of %2")
                        .arg(window->screen() ? window->screen()->name() : QStringLiteral("?"),
                             output_->name()));
}
