/*
 * Switches the display on or off through every switch its factory yields, the switches made on the
 * first call of follow. owed_ records that the board turned the display off and must bring it
 * back; follow asks each usable way every call until no answer is still to come. report writes to
 * the journal only changes: a way's first failure, its recovery and each new state, while an
 * Unavailable way is dropped for good. When no usable way is left, one error says so once.
 */
#include "schedule/displaypower.h"

#include "core/diagnostics.h"

struct TDisplayPower::Way {
    std::unique_ptr<TDisplaySwitch> sw;
    bool unavailable = false;
    bool failing = false;
    // The state this way last brought about, to tell changes in the journal.
    int doneFor = -1;
};

TDisplayPower::TDisplayPower(TDisplaySwitchFactory factory, std::function<QWindow*()> window,
                             LogSink log)
    : factory_(std::move(factory)), window_(std::move(window)), log_(std::move(log)) {}

TDisplayPower::~TDisplayPower() = default;

void TDisplayPower::makeWays() {
    made_ = true;
    if (!factory_)
        return;
    for (auto& sw : factory_(window_))
        if (sw)
            ways_.push_back(Way{std::move(sw)});
}

// Outside the timetable the board acts only to repay a debt: it switches on until every way has
// answered, then does nothing more.
void TDisplayPower::follow(bool inForce, bool on) {
    if (!inForce) {
        // The key was switched off, or the timetable disabled, while the display was off: it comes
        // back on, and then the board leaves it alone as before.
        if (!owed_)
            return;
        on = true;
    }
    if (!made_)
        makeWays();
    // Any off request opens the debt; only an on request settled by every way closes it.
    if (!on)
        owed_ = true;

    bool settled = true;
    bool anyThere = false;
    for (Way& way : ways_) {
        if (way.unavailable)
            continue;
        DisplayStep step;
        try {
            step = way.sw->apply(on);
        } catch (const std::exception& e) {
            step = {DisplayStep::Kind::Failed, QString::fromLocal8Bit(e.what())};
        }
        // A step may be about an earlier request than this one, so its own state is reported when
        // it gives one.
        report(way, step, step.about.value_or(on));
        if (!way.unavailable)
            anyThere = true;
        // A way that fails has said so; only an answer still to come keeps the debt open.
        if (step.kind == DisplayStep::Kind::Waiting)
            settled = false;
    }
    if (!anyThere && !noWayTold_) {
        noWayTold_ = true;
        const QString line = QStringLiteral("DisplayOff: no way of switching the display off "
                                            "works on this machine; the board only blanks it");
        diag::error(line);
        if (log_)
            log_(line);
    }
    // A way still waiting keeps the debt open so the next call asks again.
    if (on && settled)
        owed_ = false;
}

void TDisplayPower::report(Way& way, const DisplayStep& step, bool on) {
    switch (step.kind) {
    case DisplayStep::Kind::Unavailable:
        way.unavailable = true;
        diag::error(step.why);
        return;
    case DisplayStep::Kind::Failed:
        if (way.failing)
            return;
        way.failing = true;
        // Reset so that the next success is written to the journal even when it repeats the state
        // of the last one.
        way.doneFor = -1;
        {
            const QString line =
                QStringLiteral("The display could not be switched %1 through %2: %3")
                    .arg(on ? QStringLiteral("on") : QStringLiteral("off"), way.sw->name(),
                         step.why);
            diag::error(line);
            if (log_)
                log_(line);
        }
        return;
    case DisplayStep::Kind::Waiting:
        return;
    case DisplayStep::Kind::Done:
        displayOn_ = on;
        if (way.failing) {
            way.failing = false;
            diag::notice("power", way.sw->name() + QStringLiteral(" switches the display again"));
        }
        // doneFor starts at -1, so a way's first success is always written; later ones only when
        // the state changes.
        if (way.doneFor != int(on)) {
            way.doneFor = int(on);
            diag::event("power", QStringLiteral("display %1 through %2")
                                     .arg(on ? QStringLiteral("on") : QStringLiteral("off"),
                                          way.sw->name()));
        }
        return;
    }
}
