#include "shell/services.h"

#include "schedule/mixer/systemmixer.h"
#include "shell/errorbox.h"
#include "video/gstreamer/gstmediabackend.h"

TServices systemServices() {
    TServices services;
    services.errorPresenter = showErrorBox;
    services.volume = &systemMixer();
    services.mediaBackend = [] { return std::make_unique<TGstMediaBackend>(); };
    return services;
}
