#pragma once

#include "schedule/volumectrl.h"

// The system's mixer: PulseAudio (or PipeWire's pulse server) first and the ALSA mixer of the
// default card second, asked afresh at every call. It lives as long as the program.
VolumeBackend& systemMixer();
