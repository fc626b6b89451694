#pragma once

#include <memory>
#include <optional>

// The X server's DPMS requests, as the board makes them over its own connection.
class DpmsServer {
  public:
    enum Level { On = 0, Standby = 1, Suspend = 2, Off = 3 };
    struct Info {
        int level = On;
        bool enabled = false;
    };
    virtual ~DpmsServer() = default;
    // The extension is there and the monitor can do DPMS.
    virtual bool available() = 0;
    virtual std::optional<Info> info() = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual void forceLevel(Level level) = 0;
};

// The one owner of the server's DPMS settings for the board. Two callers set them: the keep-awake
// request (DPMS disabled, so the server never switches the monitor off by itself) and the
// timetable (the monitor forced off, then on again). They would undo each other: the server
// forces a level only while DPMS is enabled, and disabling DPMS switches the monitor on. So while
// the timetable holds the monitor off DPMS stays enabled and the keep-awake request waits; when
// the timetable switches it on, the keep-awake request takes effect again. The setting found
// before the board changed anything is put back when neither wants DPMS any more.
class DpmsControl {
  public:
    explicit DpmsControl(DpmsServer& server) : server_(server) {}

    // The keep-awake request; false without the extension.
    bool keepAwake(bool on);

    // Refused: forced at the call before and still not at the level asked for.
    enum class Result { Done, Unavailable, Failed, Refused };
    // The timetable's wish: the monitor's level is read back and forced when it differs.
    Result setDisplay(bool on);

  private:
    void settle(const DpmsServer::Info& now);

    DpmsServer& server_;
    bool awake_ = false;
    bool heldOff_ = false;
    // The level forced at the last call, whose read-back is due.
    std::optional<int> forcedTo_;
    std::optional<bool> original_;
};

// The board's one control, over its own X connection; nothing without X.
DpmsControl* boardDpms();
