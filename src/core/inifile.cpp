/*
 * Reads settings files anew at each call, unless pinned. fileBytes fetches the bytes, beside the
 * program directly or in the pictures folder through the share's worker, falling back to the last
 * bytes read when the worker does not answer in time. Sections decodes them and groups the
 * name=value lines by case-folded section name. readValue takes the first key that matches,
 * without quotes and cut to length. The typed readers of TIniFile all go through ReadString.
 * tryStrToInt and decodeSettingsText carry the integer and encoding rules.
 */
#include "core/inifile.h"

#include "brevutil/hexdigit.h"
#include "brevutil/smallfile.h"
#include "core/diagnostics.h"
#include "core/filenames.h"
#include "core/shareaccess.h"
#include "core/textdecoding.h"
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <limits>
#include <mutex>

namespace {

constexpr qsizetype maxValueLength = 2047;

// Only space and tab count as blanks; other white space stays part of a name or value.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QStringView trimBlanks(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

struct Entry {
    QString name;
    QString value;
};

// One journal line for each file found too large, not one at every read of it.
void noteTooLarge(const QString& fileName, qint64 maxBytes) {
    // Shared by every thread, hence the mutex. The set is emptied once it holds 256 names, so it
    // stays small; a file may then be noted once more. The journal line is written outside the
    // lock.
    static std::mutex mutex;
    static QSet<QString> noted;
    {
        std::lock_guard lock(mutex);
        if (noted.contains(fileName))
            return;
        if (noted.size() >= 256)
            noted.clear();
        noted.insert(fileName);
    }
    diag::error(QStringLiteral("%1 is larger than %2 bytes and is read as empty")
                    .arg(fileName)
                    .arg(maxBytes));
}

// The file's bytes, opened by its bytes (a shortcut whose name is not UTF-8 must still be found);
// nothing when it cannot be opened. A file in the pictures folder is read on a worker within the
// share's deadline, and one that does not arrive in time gives what it held at its last read: a
// share that stops answering leaves the playlist as it was. A file over the limit reads as empty.
std::optional<QByteArray> fileBytes(const QString& fileName, TIniFile::Place place,
                                    qint64 maxBytes) {
    // Status decides what the file counts as. A read, too large or failed file counts as present,
    // the last two with empty bytes and so no sections. A missing file or one that is not regular
    // gives nothing.
    const auto readFile = [fileName, maxBytes]() -> std::optional<QByteArray> {
        BoundedRead read = readBoundedFile(encodeFileName(fileName), maxBytes);
        switch (read.status) {
        case BoundedRead::Status::Read:
            return std::move(read.bytes);
        case BoundedRead::Status::TooLarge:
            noteTooLarge(fileName, maxBytes);
            return QByteArray();
        case BoundedRead::Status::Failed:
            return QByteArray();
        case BoundedRead::Status::Missing:
        case BoundedRead::Status::NotRegular:
            break;
        }
        return std::nullopt;
    };
    // Start directory files are read on the calling thread, with no deadline and no cache.
    if (place == TIniFile::Place::StartDirectory)
        return readFile();
    static std::mutex mutex;
    static QHash<QString, std::optional<QByteArray>> lastRead;
    // The outer optional is empty when the worker gave no answer in time; the inner one tells
    // whether the file was there.
    const std::optional<std::optional<QByteArray>> read =
        share::call<std::optional<QByteArray>>(fileName, readFile);
    std::lock_guard lock(mutex);
    if (read) {
        // Only files that are there are kept: shortcuts that come and go over months leave
        // nothing behind.
        if (*read)
            lastRead.insert(fileName, *read);
        else
            lastRead.remove(fileName);
        return *read;
    }
    // A file never read successfully gives the default-constructed value, nothing, so it reads as
    // missing.
    return lastRead.value(fileName);
}

} // namespace

// The file's sections by name (case folded), each with its keys in file order. Where a section
// occurs twice, the first one counts; a later one with the same name is passed over.
struct TIniFile::Sections {
    QHash<QString, QList<Entry>> byName;

    explicit Sections(const std::optional<QByteArray>& bytes) {
        if (!bytes)
            return;
        const QString text = decodeSettingsText(*bytes);
        QList<Entry>* current = nullptr;
        qsizetype pos = 0;
        // The condition includes pos == size so a last line without a line break is read. For
        // "a\n" the loop sees "a" and then an empty line, which is skipped.
        while (pos <= text.size()) {
            qsizetype end = text.indexOf(u'\n', pos);
            if (end < 0)
                end = text.size();
            QStringView line = QStringView(text).mid(pos, end - pos);
            pos = end + 1;
            if (line.endsWith(u'\r'))
                line.chop(1);
            const QStringView trimmed = trimBlanks(line);
            if (trimmed.isEmpty() || trimmed.front() == u';')
                continue;
            // The name runs to the first "]", or to the end when there is none; text after "]" is
            // ignored. "[ Show ]x" gives "show".
            if (trimmed.front() == u'[') {
                const qsizetype close = trimmed.indexOf(u']');
                const QString name =
                    trimBlanks(trimmed.mid(1, close < 0 ? trimmed.size() - 1 : close - 1))
                        .toString()
                        .toCaseFolded();
                // A repeated section sets current to null, so its keys are skipped up to the next
                // header. So are keys before any header.
                current = byName.contains(name) ? nullptr : &byName[name];
                continue;
            }
            if (!current)
                continue;
            // The first "=" splits the line: "a = b=c" gives name "a" and value "b=c". Lines
            // without "=" or with an empty name are skipped; repeated keys are kept, and readValue
            // takes the first.
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0)
                continue;
            const QStringView name = trimBlanks(line.left(eq));
            if (name.isEmpty())
                continue;
            current->append({name.toString(), trimBlanks(line.mid(eq + 1)).toString()});
        }
    }

    const QList<Entry>& entries(const QString& section) const {
        // An unknown section gets this static empty list, so the returned reference stays valid.
        static const QList<Entry> none;
        const auto it = byName.constFind(section.toCaseFolded());
        return it == byName.constEnd() ? none : *it;
    }
};

namespace {

std::optional<QString> readValue(const TIniFile::Sections& sections, const QString& section,
                                 const QString& ident) {
    for (const Entry& e : sections.entries(section)) {
        if (e.name.compare(ident, Qt::CaseInsensitive) != 0)
            continue;
        QString value = e.value;
        // Quotes come off only when the same quote mark opens and closes: 'a' gives a, while "a'
        // stays as written. The length cut is applied after this.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        if (value.size() > maxValueLength)
            value.truncate(maxValueLength);
        return value;
    }
    return std::nullopt;
}

} // namespace

// A UTF-16LE or UTF-8 byte-order mark decides the encoding and is dropped. Without one the bytes
// must be valid UTF-8 as a whole, or they are all read as code page 1252.
QString decodeSettingsText(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE")) {
        auto decode = QStringDecoder(QStringDecoder::Utf16LE);
        return decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (!decode.hasError())
        return text;
    return decodeCodePage(bytes, 1252);
}

std::optional<int> tryStrToInt(const QString& input) {
    QString text = input;
    // Only a prefix at the very start is rewritten; " 0x10" is handled after the spaces. "0x"
    // alone is left and fails later, since no digit follows.
    if (text.size() > 2 && (text.startsWith(u"0x") || text.startsWith(u"0X")))
        text = u'$' + text.mid(2);
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i >= text.size())
        return std::nullopt;

    bool hex = false;
    if (text[i] == u'$' || text[i] == u'x' || text[i] == u'X') {
        hex = true;
        ++i;
    } else if (text[i] == u'0' && i + 1 < text.size() &&
               (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i >= text.size())
        return std::nullopt;

    if (hex) {
        quint64 value = 0;
        for (; i < text.size(); ++i) {
            const int d = hexDigitValue(text[i].unicode());
            if (d < 0)
                return std::nullopt;
            value = value * 16 + static_cast<quint64>(d);
            // At most 32 bits are accepted and then taken as signed: "$FFFFFFFF" gives -1 and
            // "-$1" gives -1.
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        auto result = static_cast<qint32>(static_cast<quint32>(value));
        // Negating the lowest value wraps, as 32-bit arithmetic does.
        if (negative)
            result = static_cast<qint32>(0u - static_cast<quint32>(result));
        return result;
    }

    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Stops as soon as the value passes 2147483648, so long input cannot overflow. That bound
        // itself passes here so "-2147483648" is accepted, while "2147483648" fails the range
        // check below. Trailing spaces or any other character give nothing.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        return std::nullopt;
    return static_cast<int>(value);
}

// Only the path and settings are kept; nothing is read until a value is asked for.
TIniFile::TIniFile(const QString& fileName, const TClock& clock, const TRegionalFormats& regional,
                   Place place)
    : fileName_(fileName), place_(place), maxBytes_(kSettingsFileLimit), clock_(&clock),
      regional_(&regional) {}

// The copy shares one parsed snapshot through the shared pointer; the original goes on reading the
// file at each call.
TIniFile TIniFile::pinned() const {
    TIniFile copy(*this);
    copy.pinned_ = sections();
    return copy;
}

std::shared_ptr<const TIniFile::Sections> TIniFile::sections() const {
    if (pinned_)
        return pinned_;
    // Each call of an unpinned file reads and parses the whole file again.
    return std::make_shared<const Sections>(fileBytes(fileName_, place_, maxBytes_));
}

QString TIniFile::ReadString(const QString& Section, const QString& Ident,
                             const QString& Default) const {
    return readValue(*sections(), Section, Ident).value_or(Default);
}

int TIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const {
    // A missing key gives an empty string, which tryStrToInt rejects, so both a missing key and a
    // malformed value give Default.
    return tryStrToInt(ReadString(Section, Ident, QString())).value_or(Default);
}

bool TIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const {
    // Any integer other than 0 is true; a word such as "true" is not an integer and gives Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

TDateTime TIniFile::ReadDateTime(const QString& Section, const QString& Name,
                                 TDateTime Default) const {
    const QString text = ReadString(Section, Name, QString());
    if (text.isEmpty())
        return Default;
    // A date given without a year takes the clock's current year.
    return tryStrToDateTime(text, Regional(), clock_->today().year()).value_or(Default);
}

TDateTime TIniFile::ReadTime(const QString& Section, const QString& Name, TDateTime Default) const {
    const QString text = ReadString(Section, Name, QString());
    if (text.isEmpty())
        return Default;
    return tryStrToTime(text, Regional()).value_or(Default);
}

void TIniFile::ReadSection(const QString& Section, QStringList& Strings) const {
    Strings.clear();
    // One snapshot serves the whole list. Repeated keys appear each time they occur, with their
    // names as written.
    const std::shared_ptr<const Sections> file = sections();
    for (const Entry& e : file->entries(Section))
        Strings.append(e.name);
}

bool TIniFile::SectionExists(const QString& Section) const {
    // A section with a header but no keys counts as absent, like one that is missing.
    return !sections()->entries(Section).isEmpty();
}
