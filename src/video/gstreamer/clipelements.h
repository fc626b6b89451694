#pragma once

#include <string_view>

// What a clip's pipeline may hold. A clip comes from the shown folder, whose writers may put any
// bytes in a file named .mp4: a playlist of a streaming format, a reference movie pointing
// elsewhere. The board plays a clip from its own file only, so a pipeline refuses every element
// that would fetch anything else: every source but the file source (network sources above all),
// every network element, and the demuxers of adaptive streams (HLS, DASH, Smooth Streaming),
// which fetch the segments their playlist names.
//
// factory: the element factory's name ("hlsdemux"); klass: its klass ("Codec/Demuxer/Adaptive").
bool clipElementAllowed(std::string_view factory, std::string_view klass);
