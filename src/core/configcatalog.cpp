/*
 * Keeps the one table of config.ini keys and reads typed values through it. Each reader finds the
 * key's entry and uses its section and name as the place in the INI file. It turns the entry's
 * default text into the fallback of the matching TIniFile read, so a key absent from the file
 * yields the table's default. The DAY macro writes each weekday's On and Off entries as a pair,
 * while scheduleOnKey and scheduleOffKey reach them by arithmetic on the enum. configCatalog hands
 * out the whole table, which configdoc.cpp walks to print it.
 */
#include "core/configcatalog.h"

#include "brevutil/brevutil.h"
#include "core/errors.h"
#include <array>

namespace {

using T = ConfigType;
using M = ReadMoment;

// Expands to two entries for one weekday, On then Off: DAY(Sun, "Sundays") yields SunOn and SunOff
// in [Schedule], with the given text pasted after "on " in each effect. The defaults 12:00am and
// 11:59pm span a day from midnight to its last minute.
#define DAY(day, text)                                                                             \
    ConfigEntry{ConfigKey::day##On,                                                                \
                "Schedule",                                                                        \
                #day "On",                                                                         \
                T::Time,                                                                           \
                "12:00am",                                                                         \
                M::EachUse,                                                                        \
                "time of day from which the board shows items on " text},                          \
        ConfigEntry {                                                                              \
        ConfigKey::day##Off, "Schedule", #day "Off", T::Time, "11:59pm", M::EachUse,               \
            "time of day after which the board is blanked on " text                                \
    }

// The element type and count are deduced from the initialisers, and each of the 40 enum values has
// exactly one entry here. Section spellings differ in letter case; configdoc upper-cases them to
// group keys, and the table's order is the order of the generated texts.
constexpr std::array catalog{
    ConfigEntry{ConfigKey::ImagesFileMask, "MAIN", "ImagesFileMask", T::Text,
                "*.bmp;*.jpg;*.gif;*.png;*.avi;*.mpg;*.mpeg;*.mp4;*.url", M::Start,
                "file patterns of the shown items, separated by \";\" with no blanks"},
    ConfigEntry{ConfigKey::ImagesFolder, "MAIN", "ImagesFolder", T::Text, "", M::Start,
                "folder of the shown items (default: the program's folder); must end in \"/\", "
                "because item paths are formed by appending the file name"},
    ConfigEntry{ConfigKey::NewFilesTimer, "MAIN", "NewFilesTimer", T::Integer, "30000", M::Start,
                "milliseconds between folder refreshes and control-file checks"},
    ConfigEntry{ConfigKey::NextImageTimer, "MAIN", "NextImageTimer", T::Integer, "5000", M::Start,
                "milliseconds each item stays (in playlist mode: for items without a duration; "
                "read at each item)"},
    ConfigEntry{ConfigKey::ShowOnMonitor, "MAIN", "ShowOnMonitor", T::Integer, "0", M::Start,
                "number of the monitor to cover, from 0; a larger number means the last monitor"},
    ConfigEntry{ConfigKey::StretchImage, "MAIN", "StretchImage", T::Switch, "0", M::Start,
                "pictures are scaled to the window"},
    ConfigEntry{ConfigKey::KeepAspectRatio, "main", "KeepAspectRatio", T::Switch, "1", M::Start,
                "scaled pictures keep their proportions"},
    ConfigEntry{ConfigKey::PollSourceDrive, "MAIN", "PollSourceDrive", T::Switch, "0", M::Start,
                "before each item, the share or mount holding the folder is entered once, and the "
                "item waits until that has ended"},
    ConfigEntry{ConfigKey::StopScreenSaver, "MAIN", "StopScreenSaver", T::Switch, "0", M::Start,
                "keeps the screen saver away and the system and display awake"},
    ConfigEntry{ConfigKey::OffsetX, "MAIN", "OffsetX", T::Integer, "0", M::Start,
                "pixels added to the monitor's left edge"},
    ConfigEntry{ConfigKey::OffSetY, "MAIN", "OffSetY", T::Integer, "0", M::Start,
                "pixels added to the monitor's top edge"},
    ConfigEntry{ConfigKey::MaxWidth, "MAIN", "MaxWidth", T::Integer, "0", M::Start,
                "window width in pixels; 0 means the monitor's width"},
    ConfigEntry{ConfigKey::MaxHeight, "MAIN", "MaxHeight", T::Integer, "0", M::Start,
                "window height in pixels; 0 means the monitor's height"},
    ConfigEntry{ConfigKey::ShowFileName, "MAIN", "ShowFileName", T::Switch, "0", M::Start,
                "the full path of each item is shown in the message label"},
    ConfigEntry{ConfigKey::UsePlaylist, "main", "UsePlaylist", T::Switch, "0", M::Start,
                "playlist mode: items come from playlist.ini in ImagesFolder"},
    ConfigEntry{ConfigKey::NoSound, "MAIN", "NoSound", T::Switch, "0", M::EachUse,
                "videos play with the master volume at 0 (read at every video)"},
    ConfigEntry{ConfigKey::ScrollWebpage, "main", "ScrollWebpage", T::Switch, "0", M::EachUse,
                "web pages scroll down by themselves (read at every page load)"},
    ConfigEntry{ConfigKey::scrollspeed, "main", "scrollspeed", T::Integer, "5", M::EachUse,
                "pixels of one scroll step, every 40 ms"},
    ConfigEntry{
        ConfigKey::AllowLocalAddresses, "MAIN", "AllowLocalAddresses", T::Switch, "0", M::Start,
        "web pages may reach this machine's own addresses (127.0.0.0/8, ::1, those of its "
        "interfaces) and link-local ones (169.254.0.0/16, fe80::/10); off, such requests are "
        "blocked"},
    ConfigEntry{ConfigKey::AllowOutsideLinks, "MAIN", "AllowOutsideLinks", T::Switch, "0", M::Start,
                "items, captions and playlist.ini may be symbolic links to files outside "
                "ImagesFolder; off, such a link is taken as a missing file"},
    ConfigEntry{
        ConfigKey::StatusFile, "MAIN", "StatusFile", T::Text, "", M::Start,
        "path of a JSON file the board rewrites with what it shows and how it is (item, "
        "timetable, share, last error, restarts, memory); a relative path is taken from the "
        "program's folder; empty: none is written"},
    ConfigEntry{
        ConfigKey::MetricsFile, "MAIN", "MetricsFile", T::Text, "", M::Start,
        "path of a file the board rewrites with the same figures in Prometheus's text "
        "format, for node_exporter's textfile collector (name it *.prom); a relative path is "
        "taken from the program's folder; empty: none is written"},
    ConfigEntry{ConfigKey::EnableSchedule, "SCHEDULE", "EnableSchedule", T::Switch, "0", M::EachUse,
                "the weekly timetable and the holidays are in force (read every 10 s)"},
    DAY(Sun, "Sundays"),
    DAY(Mon, "Mondays"),
    DAY(Tue, "Tuesdays"),
    DAY(Wed, "Wednesdays"),
    DAY(Thu, "Thursdays"),
    DAY(Fri, "Fridays"),
    DAY(Sat, "Saturdays"),
    ConfigEntry{ConfigKey::OffScheduleText, "Schedule", "OffScheduleText", T::Text, "", M::EachUse,
                "text shown on the blank screen"},
    ConfigEntry{ConfigKey::DisplayOff, "SCHEDULE", "DisplayOff", T::Switch, "0", M::EachUse,
                "while the timetable blanks the board, the display itself is switched off too "
                "(HDMI-CEC, the compositor's output power or X11 DPMS), and on again before the "
                "show resumes (read every 10 s)"},
    ConfigEntry{ConfigKey::Holiday, "HOLIDAYS", "*", T::Date, "1/1/1900", M::EachUse,
                "any name: a date in the regional short date format on which the board is blanked "
                "all day"},
};
#undef DAY

// The table pairs each day's On and Off keys, while the enum lists all On keys first, so entries
// are found by key rather than by position.
const ConfigEntry* findEntry(ConfigKey key) {
    for (const ConfigEntry& e : catalog)
        if (e.key == key)
            return &e;
    // Reached only for a key without an entry, which no current enum value is.
    return nullptr;
}

} // namespace

// The span views the static array, so it and every entry reference stay valid for the program's
// whole run.
std::span<const ConfigEntry> configCatalog() {
    return catalog;
}

// Q_ASSERT checks only in debug builds; it holds for every ConfigKey, because each has an entry.
const ConfigEntry& configEntry(ConfigKey key) {
    const ConfigEntry* e = findEntry(key);
    Q_ASSERT(e);
    return *e;
}

// Relies on SunOn to SatOn being consecutive enum values: weekday 3 (Tuesday) gives SunOn + 2,
// which is TueOn. The weekday must lie in 1..7 for the result to be one of the seven On keys.
ConfigKey scheduleOnKey(int weekday) {
    return static_cast<ConfigKey>(static_cast<int>(ConfigKey::SunOn) + (weekday - 1));
}

// Same arithmetic from SunOff: weekday 7 gives SunOff + 6, which is SatOff.
ConfigKey scheduleOffKey(int weekday) {
    return static_cast<ConfigKey>(static_cast<int>(ConfigKey::SunOff) + (weekday - 1));
}

// The table's empty ImagesFolder default is replaced here by getstartdir from TBrevUtil; every
// other key's default is the table text as it stands.
static QString defaultText(const ConfigEntry& e) {
    if (e.key == ConfigKey::ImagesFolder)
        return TBrevUtil().getstartdir();
    return QString::fromUtf8(e.defaultText);
}

QString readConfigText(const TIniFile& ini, ConfigKey key) {
    const ConfigEntry& e = configEntry(key);
    return ini.ReadString(QString::fromUtf8(e.section), QString::fromUtf8(e.name), defaultText(e));
}

// The default text goes through toInt: NextImageTimer's "5000" becomes 5000.
int readConfigInteger(const TIniFile& ini, ConfigKey key) {
    const ConfigEntry& e = configEntry(key);
    return ini.ReadInteger(QString::fromUtf8(e.section), QString::fromUtf8(e.name),
                           defaultText(e).toInt());
}

// A default of "0" gives false and any other number gives true, so StretchImage ("0") defaults off
// and KeepAspectRatio ("1") on; the file's own value is judged by ReadBool.
bool readConfigSwitch(const TIniFile& ini, ConfigKey key) {
    const ConfigEntry& e = configEntry(key);
    return ini.ReadBool(QString::fromUtf8(e.section), QString::fromUtf8(e.name),
                        defaultText(e).toInt() != 0);
}

TDateTime readConfigTime(const TIniFile& ini, ConfigKey key) {
    const ConfigEntry& e = configEntry(key);
    const QString text = defaultText(e);
    // The default is parsed with the INI file's regional rules before the read, so "12:00am" or
    // "11:59pm" must convert under those rules even when the file holds its own value.
    const TDateTime fallback = StrToTime(text, ini.Regional());
    return ini.ReadTime(QString::fromUtf8(e.section), QString::fromUtf8(e.name), fallback);
}
