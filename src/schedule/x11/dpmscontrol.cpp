/*
 * Keeps the X server's DPMS settings consistent between the keep-awake request and the timetable.
 * Each caller records its wish in DpmsControl, and settle() derives the enabled flag from both.
 * XDpmsServer makes each request over the board's X connection and flushes after it. boardDpms()
 * hands out one static control bound to that server.
 */
#include "schedule/x11/dpmscontrol.h"

#include "schedule/x11/x11display.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <utility>

bool DpmsControl::keepAwake(bool on) {
    if (!server_.available())
        return false;
    const std::optional<DpmsServer::Info> now = server_.info();
    if (!now)
        return false;
    // The enabled flag is taken once, on the first call from either caller that reads the server,
    // and settle() restores it later.
    if (!original_)
        original_ = now->enabled;
    awake_ = on;
    if (!heldOff_)
        settle(*now);
    return true;
}

DpmsControl::Result DpmsControl::setDisplay(bool on) {
    if (!server_.available())
        return Result::Unavailable;
    std::optional<DpmsServer::Info> now = server_.info();
    if (!now)
        return Result::Failed;
    if (!original_)
        original_ = now->enabled;
    // heldOff_ takes the new wish; wasHeld tells whether the timetable held the monitor off until
    // now.
    const bool wasHeld = std::exchange(heldOff_, !on);
    const int wanted = on ? DpmsServer::On : DpmsServer::Off;
    const bool force = now->level != wanted;
    // Example: off is wanted and the level reads On, so Off is forced and remembered. If the next
    // call still reads On, refused is true and Off is forced again.
    const bool refused = force && forcedTo_ == wanted;
    forcedTo_ = force ? std::optional<int>(wanted) : std::nullopt;
    if (!on) {
        // The server forces a level only while DPMS is enabled, so it is enabled first, even when
        // keep-awake had disabled it.
        if (!now->enabled)
            server_.enable();
        if (force)
            server_.forceLevel(DpmsServer::Off);
        return refused ? Result::Refused : Result::Done;
    }
    if (force)
        server_.forceLevel(DpmsServer::On);
    // Someone else's DPMS setting is left alone unless the board's own requests are in force.
    if (wasHeld || awake_)
        settle(*now);
    return refused ? Result::Refused : Result::Done;
}

void DpmsControl::settle(const DpmsServer::Info& now) {
    // Example: with awake_ true the wanted flag is false (DPMS disabled); otherwise it is the
    // original flag, or the current one if none was taken.
    const bool wanted = awake_ ? false : original_.value_or(now.enabled);
    if (now.enabled == wanted)
        return;
    if (wanted)
        server_.enable();
    else
        server_.disable();
}

namespace {

class XDpmsServer : public DpmsServer {
  public:
    bool available() override {
        Display* dpy = boardX11Display();
        int event = 0;
        int error = 0;
        return dpy && DPMSQueryExtension(dpy, &event, &error) && DPMSCapable(dpy);
    }
    std::optional<Info> info() override {
        Display* dpy = boardX11Display();
        CARD16 level = 0;
        BOOL enabled = False;
        if (!dpy || !DPMSInfo(dpy, &level, &enabled))
            return std::nullopt;
        return Info{level, enabled != False};
    }
    void enable() override {
        call([](Display* dpy) { DPMSEnable(dpy); });
    }
    void disable() override {
        call([](Display* dpy) { DPMSDisable(dpy); });
    }
    void forceLevel(Level level) override {
        call([level](Display* dpy) { DPMSForceLevel(dpy, static_cast<CARD16>(level)); });
    }

  private:
    template <class F> static void call(F f) {
        if (Display* dpy = boardX11Display()) {
            f(dpy);
            // Flushed so the request reaches the server now, not with some later request.
            XFlush(dpy);
        }
    }
};

} // namespace

DpmsControl* boardDpms() {
    if (!boardX11Display())
        return nullptr;
    // Function statics: built on the first call that finds an X display and shared by every later
    // caller.
    static XDpmsServer server;
    static DpmsControl control(server);
    return &control;
}
