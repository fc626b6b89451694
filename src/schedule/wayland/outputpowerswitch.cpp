/*
 * Switches the Wayland output under the board's window through the wlr output power protocol, one
 * step per timetable tick. The first apply() only sends a registry request and a sync on a queue
 * of its own. Later ticks dispatch what has arrived, bind the manager once the list is complete,
 * then create a power control for the board's output. The compositor's mode and failure events
 * reach mode_ and failed_ through static callbacks, and apply() compares them with the wish before
 * it sends a mode. A failure or a change of output drops the control, so a later tick builds a
 * fresh one.
 */
#include "schedule/wayland/outputpowerswitch.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstring>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>
#include <wlr-output-power-management-unstable-v1-client-protocol.h> // generated

namespace {

QPlatformNativeInterface* native() {
    // Without a QGuiApplication there is no native interface, and so no Wayland display and no
    // switch.
    return qGuiApp ? qGuiApp->platformNativeInterface() : nullptr;
}

wl_display* qtDisplay() {
    QPlatformNativeInterface* ni = native();
    // Null where the platform plugin gives no wl_display, as under X11, so
    // makeWaylandOutputPowerSwitch returns nothing there.
    return ni ? static_cast<wl_display*>(ni->nativeResourceForIntegration("wl_display")) : nullptr;
}

class OutputPowerSwitch : public TDisplaySwitch {
  public:
    OutputPowerSwitch(wl_display* display, std::function<QWindow*()> window)
        : display_(display), window_(std::move(window)) {}

    // The proxies go before the queue they were put on, and the flush sends their destroy requests
    // out before the queue is destroyed.
    ~OutputPowerSwitch() override {
        dropControl();
        if (manager_)
            zwlr_output_power_manager_v1_destroy(manager_);
        if (sync_)
            wl_callback_destroy(sync_);
        if (registry_)
            wl_registry_destroy(registry_);
        if (queue_) {
            wl_display_flush(display_);
            wl_event_queue_destroy(queue_);
        }
    }

    QString name() const override { return QStringLiteral("the compositor's output power"); }

    DisplayStep apply(bool on) override {
        if (!queue_) {
            // The first call only starts the lookup; the answer is read at a later tick.
            lookUp();
            return {DisplayStep::Kind::Waiting, {}};
        }
        // Only what Qt's connection has already read: never a wait on the compositor.
        wl_display_dispatch_queue_pending(display_, queue_);
        // Until the sync callback has fired, the globals may not all have been announced, so a
        // manager not seen yet may still come.
        if (!listed_)
            return {DisplayStep::Kind::Waiting, {}};
        // The list is complete here, so no manager means this compositor does not offer the
        // protocol.
        if (!manager_)
            return {DisplayStep::Kind::Unavailable,
                    QStringLiteral("the compositor offers no output power control "
                                   "(zwlr_output_power_manager_v1); DisplayOff cannot switch the "
                                   "display off through it")};
        if (failed_) {
            // The flag is cleared and the control dropped, so the next tick asks for a new control
            // and does not report the same failure again.
            failed_ = false;
            dropControl();
            return {DisplayStep::Kind::Failed,
                    QStringLiteral("the compositor refused the power control of the output")};
        }
        wl_output* output = boardOutput();
        if (!output)
            return {DisplayStep::Kind::Failed,
                    QStringLiteral("the board's output is not known to the compositor")};
        // The window may now be on another screen; output_ remembers which output control_ belongs
        // to.
        if (control_ && output != output_)
            dropControl();
        if (!control_) {
            output_ = output;
            // control_ is made from manager_, which is on queue_, so its events are taken by the
            // dispatch at the top of apply().
            control_ = zwlr_output_power_manager_v1_get_output_power(manager_, output);
            static const zwlr_output_power_v1_listener listener = {modeChanged, controlFailed};
            zwlr_output_power_v1_add_listener(control_, &listener, this);
        }
        // The mode the compositor reported last, read back at every tick.
        if (mode_ == on) {
            // The wish holds. Forgetting askedFor_ keeps a later request for the other mode from
            // being taken as refused. An empty mode_ matches neither wish, so a fresh control
            // always sends one.
            askedFor_.reset();
            return {};
        }
        // Example: off asked at one tick and mode_ still true at the next gives askedFor_ == on,
        // so the request is sent again and Failed is returned. With no mode event yet, the same
        // path runs.
        const bool refused = askedFor_ == on;
        zwlr_output_power_v1_set_mode(control_, on ? ZWLR_OUTPUT_POWER_V1_MODE_ON
                                                   : ZWLR_OUTPUT_POWER_V1_MODE_OFF);
        // Sent now, not left to whenever Qt next flushes its connection.
        wl_display_flush(display_);
        askedFor_ = on;
        // Asked at the tick before and still not so: the compositor did not do it.
        if (refused)
            return {DisplayStep::Kind::Failed,
                    mode_ ? QStringLiteral("the compositor did not switch the output %1; it still "
                                           "reports it %2")
                                .arg(on ? QStringLiteral("on") : QStringLiteral("off"),
                                     *mode_ ? QStringLiteral("on") : QStringLiteral("off"))
                          : QStringLiteral("the compositor does not report the output's power")};
        // A first request for this wish: the mode event should be there by the next tick.
        return {DisplayStep::Kind::Waiting, {}};
    }

  private:
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t) {
        auto* self = static_cast<OutputPowerSwitch*>(data);
        // Only the first manager announced is bound, at version 1.
        if (!self->manager_ &&
            std::strcmp(interface, zwlr_output_power_manager_v1_interface.name) == 0)
            self->manager_ = static_cast<zwlr_output_power_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_output_power_manager_v1_interface, 1));
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}
    static void listDone(void* data, wl_callback* callback, uint32_t) {
        auto* self = static_cast<OutputPowerSwitch*>(data);
        // The sync callback fires once. It is destroyed here and sync_ cleared, so the destructor
        // does not destroy it a second time.
        wl_callback_destroy(callback);
        self->sync_ = nullptr;
        self->listed_ = true;
    }
    static void modeChanged(void* data, zwlr_output_power_v1*, uint32_t mode) {
        // Any mode other than on counts as off.
        static_cast<OutputPowerSwitch*>(data)->mode_ = mode == ZWLR_OUTPUT_POWER_V1_MODE_ON;
    }
    static void controlFailed(void* data, zwlr_output_power_v1*) {
        static_cast<OutputPowerSwitch*>(data)->failed_ = true;
    }

    // Asks for the compositor's globals on a queue of this switch's own, and for a sign that the
    // list is complete; both are taken at a later tick.
    void lookUp() {
        // A queue of its own keeps these events off Qt's default queue, so apply() can take them
        // without blocking.
        queue_ = wl_display_create_queue(display_);
        // Through the wrapper, the registry and the sync are created already on queue_, so none of
        // their events can land on Qt's queue first. The wrapper is no longer needed once they
        // exist.
        auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
        registry_ = wl_display_get_registry(wrapped);
        sync_ = wl_display_sync(wrapped);
        wl_proxy_wrapper_destroy(wrapped);
        static const wl_registry_listener registryListener = {global, globalRemove};
        wl_registry_add_listener(registry_, &registryListener, this);
        static const wl_callback_listener doneListener = {listDone};
        wl_callback_add_listener(sync_, &doneListener, this);
        wl_display_flush(display_);
    }

    wl_output* boardOutput() const {
        QPlatformNativeInterface* ni = native();
        QWindow* window = window_ ? window_() : nullptr;
        // The screen is read at each call, so a window moved to another screen gives that screen's
        // output.
        QScreen* screen = window ? window->screen() : nullptr;
        if (!ni || !screen)
            return nullptr;
        return static_cast<wl_output*>(ni->nativeResourceForScreen("output", screen));
    }

    void dropControl() {
        if (control_)
            zwlr_output_power_v1_destroy(control_);
        control_ = nullptr;
        output_ = nullptr;
        // Clearing mode_ and askedFor_ means a new control starts fresh: the wish is sent at once,
        // and no refusal from the old control is reported.
        mode_.reset();
        askedFor_.reset();
    }

    wl_display* display_;
    std::function<QWindow*()> window_;
    wl_event_queue* queue_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_callback* sync_ = nullptr;
    bool listed_ = false;
    zwlr_output_power_manager_v1* manager_ = nullptr;
    zwlr_output_power_v1* control_ = nullptr;
    wl_output* output_ = nullptr;
    std::optional<bool> mode_;
    // The mode asked for at the last tick, whose answer is due.
    std::optional<bool> askedFor_;
    bool failed_ = false;
};

} // namespace

std::unique_ptr<TDisplaySwitch> makeWaylandOutputPowerSwitch(std::function<QWindow*()> window) {
    wl_display* display = qtDisplay();
    // Nothing when Qt has no Wayland display, so callers can leave this way out.
    if (!display)
        return nullptr;
    return std::make_unique<OutputPowerSwitch>(display, std::move(window));
}
