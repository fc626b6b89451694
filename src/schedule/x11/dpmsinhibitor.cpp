// DPMS off on the board's X display while the board keeps the display awake; the setting found
// before is put back when the request is withdrawn. The timetable's switch shares the server's
// DPMS settings, so both go through the board's one DpmsControl.

#include "schedule/powerinhibitor.h"
#include "schedule/x11/dpmscontrol.h"

namespace {

class DpmsInhibitor : public TPowerInhibitor {
  public:
    void acquire() override {
        if (held_)
            return;
        DpmsControl* control = boardDpms();
        held_ = control && control->keepAwake(true);
    }

    void release() override {
        if (!held_)
            return;
        held_ = false;
        if (DpmsControl* control = boardDpms())
            control->keepAwake(false);
    }

  private:
    bool held_ = false;
};

} // namespace

std::unique_ptr<TPowerInhibitor> makeDpmsInhibitor() {
    return std::make_unique<DpmsInhibitor>();
}
