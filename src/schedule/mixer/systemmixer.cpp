#include "schedule/mixer/systemmixer.h"

#include "core/errors.h"
#include "schedule/alsa/alsavolume.h"
#include "schedule/pulse/pulsevolume.h"

namespace {

// Runs op on the pulse server, or on the ALSA mixer when no pulse server takes the connection.
// With neither, the detail names both, so that an operator sees that the machine has no reachable
// sound output rather than just an error code.
template <typename Op> auto onSystemMixer(Op op) {
    try {
        PulseVolume pulse;
        return op(pulse);
    } catch (const PulseUnreachable& pulse) {
        try {
            AlsaVolume alsa;
            return op(alsa);
        } catch (const AlsaFailure& alsa) {
            raiseVolumeError(alsa.code(),
                             QStringLiteral("%1 - no sound server or mixer is reachable "
                                            "(PulseAudio: %2; ALSA: %3)")
                                 .arg(alsa.text(), pulse.text(), alsa.step()));
        }
    } catch (const EOSError& e) {
        raiseVolumeError(e.code(), e.message());
    }
}

class SystemMixer final : public VolumeBackend {
  public:
    float get() override {
        return onSystemMixer([](VolumeBackend& b) { return b.get(); });
    }
    void set(float level) override {
        onSystemMixer([level](VolumeBackend& b) { b.set(level); });
    }
};

} // namespace

VolumeBackend& systemMixer() {
    static SystemMixer mixer;
    return mixer;
}
