/*
 * Checks a level before it reaches the backend and turns failures into EOSError: the detail goes
 * to the journal as an error, while the exception carries only the system's text for the errno
 * code.
 */
#include "schedule/volumectrl.h"

#include "core/diagnostics.h"
#include "core/errors.h"

#include <cerrno>
#include <system_error>

void raiseVolumeError(int code, const QString& detail) {
    diag::error(QStringLiteral("master volume: ") + detail);
    throw EOSError(code, QString::fromStdString(std::generic_category().message(code)));
}

float GetMasterVolume(VolumeBackend& backend) {
    return backend.get();
}

void SetMasterVolume(float fLevelDB, VolumeBackend& backend) {
    // Written so that NaN fails too.
    if (!(fLevelDB >= 0.0f && fLevelDB <= 1.0f))
        raiseVolumeError(
            EINVAL, QStringLiteral("volume level %1 is outside 0.0-1.0").arg(double(fLevelDB)));
    backend.set(fLevelDB);
}
