#pragma once

#include <QString>
#include <optional>

// Which decoder a clip gets. A machine's hardware decoders (V4L2 on Raspberry Pi and other arm
// boards, VA on Intel and AMD) decode a 4K clip that software cannot keep up with, but GStreamer
// ranks some of them below the software decoders, or not at all. The board ranks every hardware
// video decoder above the software ones; a clip that a hardware decoder fails to start is opened
// again with software decoding (see TGstMediaBackend::open).

// True for a decoder of video that its element class marks as hardware.
bool isHardwareVideoDecoder(const QString& klass);

// The rank a decoder is given: a hardware video decoder above every software one (GStreamer's
// "primary" rank is 256), whatever it had; nothing for any other element, which keeps its own.
std::optional<int> boardRank(const QString& klass, int rank);

inline constexpr int kHardwareDecoderRank = 256 + 64;
