/*
 * Turns control characters into visible escapes; both public functions share one loop that copies
 * ordinary characters and replaces each control character.
 */
#include "core/logtext.h"

namespace {

bool isControl(char16_t c) {
    // Matches C0 below 0x20, DEL and C1 from 0x7F to 0x9F, and U+2028 and U+2029.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

QString escaped(const QString& text, bool keepLineBreaks) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!isControl(c) || (keepLineBreaks && (c == u'\r' || c == u'\n'))) {
            out += ch;
            continue;
        }
        switch (c) {
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += c <= 0xFF ? QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'))
                             : QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

} // namespace

QString escapeControlCharacters(const QString& text) {
    return escaped(text, false);
}

QString escapeControlCharactersButLineBreaks(const QString& text) {
    return escaped(text, true);
}
