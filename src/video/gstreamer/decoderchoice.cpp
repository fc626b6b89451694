/*
 * Splits the klass into '/'-separated words and raises a Decoder, Video and Hardware element below
 * kHardwareDecoderRank to that rank.
 */
#include "video/gstreamer/decoderchoice.h"

#include <QStringList>

bool isHardwareVideoDecoder(const QString& klass) {
    const QStringList parts = klass.split(u'/');
    return parts.contains(QLatin1String("Decoder")) && parts.contains(QLatin1String("Video")) &&
           parts.contains(QLatin1String("Hardware"));
}

std::optional<int> boardRank(const QString& klass, int rank) {
    // A decoder already ranked at or above it keeps its rank.
    if (!isHardwareVideoDecoder(klass) || rank >= kHardwareDecoderRank)
        return std::nullopt;
    return kHardwareDecoderRank;
}
