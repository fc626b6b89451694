/*
 * Each CecSwitch runs cecSwitchTv on a shared DeadlineWorker and reads the outcome one apply
 * later: apply first collects the call started at the previous tick, or gives it up as not
 * answering, then starts the next one. The Outcome is shared between the worker's lambda and the
 * switch, so it lives as long as either still needs it. lastSent_ holds the last command
 * acknowledged; it limits blind sending and reveals a TV that ignores a repeated command.
 * makeCecSwitches builds at most eight switches, all on one worker of two threads.
 */
#include "schedule/cec/cecswitch.h"

#include "schedule/cec/cecpower.h"
#include <QDir>
#include <QRegularExpression>

namespace {

class CecSwitch : public TDisplaySwitch {
  public:
    CecSwitch(QString path, std::shared_ptr<CecDevice> device, DeadlineWorker& worker)
        : path_(std::move(path)), device_(std::move(device)), worker_(worker) {}

    QString name() const override { return QStringLiteral("HDMI-CEC (%1)").arg(path_); }

    DisplayStep apply(bool on) override {
        DisplayStep step{DisplayStep::Kind::Waiting, {}};
        if (call_) {
            // One tick after it was started: the exchange has returned, or it is given up.
            if (worker_.wait(call_, std::chrono::milliseconds(0))) {
                step = taken(*result_);
                // The step is about the state that exchange was started for, which may differ from
                // the one asked for now.
                step.about = result_->on;
            } else
                step = notAnswering();
            call_.reset();
        }
        auto result = std::make_shared<Outcome>();
        result->on = on;
        // Sending without a reported state happens only when this state is not the one last
        // acknowledged: with lastSent_ on and on asked again, a TV that gives no status is left
        // alone.
        const bool blind = !lastSent_ || *lastSent_ != on;
        DeadlineWorker::Refusal refusal = DeadlineWorker::Refusal::None;
        call_ = worker_.start(
            path_,
            [device = device_, result, on, blind] {
                result->result = cecSwitchTv(*device, on, blind);
            },
            &refusal);
        result_ = result;
        // A call the worker does not start counts as not answering, unless the previous outcome
        // already carried a failure, which is kept.
        if (!call_ && step.kind != DisplayStep::Kind::Failed)
            step = notAnswering();
        return step;
    }

  private:
    struct Outcome {
        bool on = false;
        CecResult result;
    };

    DisplayStep taken(const Outcome& outcome) {
        const CecResult& r = outcome.result;
        switch (r.kind) {
        case CecResult::Kind::Done: {
            // The same command went out at the exchange before, and the TV still reports the
            // other state: it does not obey.
            const bool ignored = r.sent && r.tvWasOn && lastSent_ == outcome.on;
            if (r.sent)
                lastSent_ = outcome.on;
            if (ignored)
                return {DisplayStep::Kind::Failed,
                        outcome.on
                            ? QStringLiteral("the TV still reports standby after Image View On")
                            : QStringLiteral("the TV still reports on after Standby")};
            return {};
        }
        case CecResult::Kind::Unavailable:
            // The switch's name is added here because the display power code writes an Unavailable
            // reason to the diagnostics as it stands.
            return {DisplayStep::Kind::Unavailable, name() + QStringLiteral(": ") + r.why};
        case CecResult::Kind::Failed:
            break;
        }
        return {DisplayStep::Kind::Failed, r.why};
    }

    static DisplayStep notAnswering() {
        return {DisplayStep::Kind::Failed,
                QStringLiteral("the device does not answer (a call on it has not returned)")};
    }

    QString path_;
    std::shared_ptr<CecDevice> device_;
    DeadlineWorker& worker_;
    std::shared_ptr<DeadlineWorker::Call> call_;
    std::shared_ptr<Outcome> result_;
    std::optional<bool> lastSent_;
};

DeadlineWorker& cecWorker() {
    // One adapter that hangs ties up one thread; the bound keeps a machine with several from
    // ever holding more.
    static DeadlineWorker worker(2);
    return worker;
}

} // namespace

std::unique_ptr<TDisplaySwitch>
makeCecSwitch(const QString& path, std::shared_ptr<CecDevice> device, DeadlineWorker& worker) {
    return std::make_unique<CecSwitch>(path, std::move(device), worker);
}

TDisplaySwitches makeCecSwitches() {
    static const QRegularExpression cecName(QStringLiteral("^cec[0-9]+$"));
    TDisplaySwitches ways;
    const QDir dev(QStringLiteral("/dev"));
    for (const QString& entry :
         dev.entryList({QStringLiteral("cec*")}, QDir::System | QDir::Files, QDir::Name)) {
        // The wildcard also lets through names such as cec-x; only cec followed by digits is kept.
        if (!cecName.match(entry).hasMatch())
            continue;
        const QString path = dev.filePath(entry);
        ways.push_back(
            makeCecSwitch(path, makeKernelCecDevice(QFile::encodeName(path)), cecWorker()));
        // At most eight switches, the entries taken in name order.
        if (ways.size() == 8)
            break;
    }
    return ways;
}
