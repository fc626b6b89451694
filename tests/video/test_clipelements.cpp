/*
 * Checks clipElementAllowed, which decides from a GStreamer element's factory name and klass
 * string whether that element may take part in playing a clip. Each test feeds it a list of
 * factory and klass pairs. The local file source and the demuxers, parsers, decoders, queues,
 * converters and sinks that play such a file must be allowed. Demuxers of adaptive streams, every
 * other source and any network element must be refused.
 */
#include "video/gstreamer/clipelements.h"
#include <gtest/gtest.h>

namespace {

// One factory name and klass pair, passed unchanged to clipElementAllowed.
struct Element {
    const char* factory;
    const char* klass;
};

// Factories and klasses as GStreamer 1.22 registers them.
TEST(ClipElements, AClipIsPlayedFromItsFileOnly) {
    // Each pair is checked on its own, and the factory name goes into the failure message so a
    // failing run shows which element was refused.
    for (const Element e :
         {Element{"filesrc", "Source/File"}, Element{"urisourcebin", "Generic/Bin/Source"},
          Element{"typefind", "Generic"}, Element{"decodebin", "Generic/Bin/Decoder"},
          Element{"uridecodebin", "Generic/Bin/Decoder"}, Element{"qtdemux", "Codec/Demuxer"},
          Element{"matroskademux", "Codec/Demuxer"}, Element{"tsdemux", "Codec/Demuxer"},
          Element{"h264parse", "Codec/Parser/Converter/Video"},
          Element{"avdec_h264", "Codec/Decoder/Video"}, Element{"multiqueue", "Generic"},
          Element{"queue2", "Generic"}, Element{"videoconvert", "Filter/Converter/Video"},
          Element{"appsink", "Generic/Sink"}, Element{"pulsesink", "Sink/Audio"}})
        EXPECT_TRUE(clipElementAllowed(e.factory, e.klass)) << e.factory;
}

TEST(ClipElements, NetworkSourcesAndStreamingPlaylistsAreRefused) {
    // Some of these pairs carry a klass that looks harmless, such as rtmpsrc and giosrc under
    // "Source/File" or an empty klass. So the refusal cannot rest on the klass alone.
    for (const Element e :
         {// Adaptive streams: their playlists name segments to fetch.
          Element{"hlsdemux", "Codec/Demuxer/Adaptive"},
          Element{"hlsdemux2", "Codec/Demuxer/Adaptive"},
          Element{"dashdemux", "Codec/Demuxer/Adaptive"},
          Element{"dashdemux2", "Codec/Demuxer/Adaptive"},
          Element{"mssdemux", "Codec/Demuxer/Adaptive"},
          // The same by name, whatever a version's klass says.
          Element{"hlsdemux", "Codec/Demuxer"}, Element{"dashdemux", ""},
          // Every source but the file's own.
          Element{"souphttpsrc", "Source/Network"},
          Element{"curlhttpsrc", "Source/Network/Protocol/Device"},
          Element{"rtspsrc", "Source/Network"}, Element{"rtmpsrc", "Source/File"},
          Element{"udpsrc", "Source/Network/Protocol"}, Element{"giosrc", "Source/File"},
          Element{"multifilesrc", "Source/File"}, Element{"appsrc", "Generic/Source"},
          Element{"somehttpsrc", ""}, Element{"tcpclientsrc", "Source/Network"},
          // Network elements of any kind.
          Element{"rtpbin", "Filter/Network/RTP"}, Element{"udpsink", "Sink/Network"},
          Element{"rtspclientsink", "Sink/Network"}, Element{"tcpclientsink", ""}})
        EXPECT_FALSE(clipElementAllowed(e.factory, e.klass)) << e.factory << " " << e.klass;
}

} // namespace
