#include "core/errorreport.h"
#include "core/errors.h"
#include "shell/errorbox.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
QList<QMessageBox*> visibleBoxes() {
    QList<QMessageBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            out << box;
    return out;
}
} // namespace

// A fault that repeats while the report is on screen must not open a second box on top of the
// first, and the report must not hold up the handler that failed: a timer that fails at every
// tick goes on ticking beneath the box.
TEST(ErrorBox, ReportsDoNotNestAndDoNotStopTheTimerThatFailed) {
    int ticks = 0;
    QTimer failing;
    failing.setInterval(10);
    QObject::connect(&failing, &QTimer::timeout, [&] {
        ++ticks;
        runReported([&] { throw EError(QStringLiteral("tick %1 failed").arg(ticks)); },
                    showErrorBox);
    });
    failing.start();
    QElapsedTimer t;
    t.start();
    while (ticks < 6 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    failing.stop();
    EXPECT_GE(ticks, 6);
    const QList<QMessageBox*> boxes = visibleBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->text(), QStringLiteral("tick 1 failed."));
    EXPECT_TRUE(boxes[0]->informativeText().startsWith(
        QStringLiteral("%1 further error(s) since").arg(ticks - 1)))
        << boxes[0]->informativeText().toStdString();

    // Once it is closed, the next report opens a box again.
    boxes[0]->done(QMessageBox::Ok);
    QCoreApplication::processEvents();
    EXPECT_TRUE(visibleBoxes().isEmpty());
    reportError(QStringLiteral("later"), showErrorBox);
    ASSERT_EQ(visibleBoxes().size(), 1);
    EXPECT_EQ(visibleBoxes()[0]->text(), QStringLiteral("later."));
    visibleBoxes()[0]->done(QMessageBox::Ok);
    QCoreApplication::processEvents();
}

// Error texts carry names and texts from the folder and from pages: the box shows them as they
// are, never as markup, in its first text and in the note of further errors alike.
TEST(ErrorBox, TextsAreShownAsTheyAreAndNeverAsMarkup) {
    reportError(QStringLiteral("The page cannot be styled: <b>x</b><img src=x>"), showErrorBox);
    reportError(QStringLiteral("<a href='file:///etc/passwd'>again</a>"), showErrorBox);
    const QList<QMessageBox*> boxes = visibleBoxes();
    ASSERT_EQ(boxes.size(), 1);
    int shown = 0;
    for (QLabel* label : boxes[0]->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        ++shown;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    EXPECT_EQ(shown, 2);
    boxes[0]->done(QMessageBox::Ok);
    QCoreApplication::processEvents();
}
