#include "video/gstreamer/clipelements.h"

#include <array>

namespace {

// One of the "/"-separated words of a klass.
bool klassHas(std::string_view klass, std::string_view word) {
    while (!klass.empty()) {
        const std::size_t end = klass.find('/');
        if (klass.substr(0, end) == word)
            return true;
        if (end == std::string_view::npos)
            break;
        klass.remove_prefix(end + 1);
    }
    return false;
}

bool startsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

bool clipElementAllowed(std::string_view factory, std::string_view klass) {
    // The one source a clip needs, and the bin that makes it from the clip's file:// address.
    if (factory == "filesrc" || factory == "urisourcebin")
        return true;
    if (klassHas(klass, "Source") || klassHas(klass, "Network") || klassHas(klass, "Adaptive"))
        return false;
    // By name too, for versions whose klass says less.
    constexpr std::array<std::string_view, 7> refusedStarts{
        "hlsdemux", "dashdemux", "mssdemux", "rtsp", "rtmp", "udp", "tcp"};
    for (std::string_view start : refusedStarts)
        if (startsWith(factory, start))
            return false;
    return !endsWith(factory, "httpsrc") && !endsWith(factory, "src");
}
