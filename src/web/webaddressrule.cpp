/*
 * Decides whether the web view may load an address: an empty string allows it, any other text is
 * the reason for refusing. webAddressRefusal dispatches on the scheme. Web schemes go to
 * hostRefusal, which refuses hosts naming this machine or its link unless the rule allows local
 * addresses. File addresses go to fileRefusal, which resolves folder and file to real paths and
 * requires the file inside the folder. A missing realPath or addressesOf leads to refusal; a
 * missing ownAddresses only narrows the check to the local ranges.
 */
#include "web/webaddressrule.h"

namespace {

bool isWebScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("ws") || scheme == QLatin1String("wss");
}

// Path inside folder, both already real paths.
bool isInside(const QString& path, const QString& folder) {
    if (folder.isEmpty() || path.isEmpty())
        return false;
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The separator keeps "/data/show2/x" from counting as inside "/data/show".
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

QString fileRefusal(const QUrl& url, const TWebAccessRule& rule, const TWebAddressFacts& facts) {
    // file://server/... is a file of another machine, reached through this one.
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))
        return QStringLiteral("a file of another machine");
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return QStringLiteral("not a file inside the shown folder");
    QString folder = rule.folder;
    // "/data/show/" compares as "/data/show"; a lone "/" is kept.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QString realFolder =
        folder.isEmpty() || !facts.realPath ? QString() : facts.realPath(folder);
    // Both sides are compared as real paths, so symbolic links and ".." decide nothing; a file
    // whose real path comes back empty fails isInside and is refused.
    const QString realFile = facts.realPath ? facts.realPath(path) : QString();
    // An empty folder in the rule ends here too.
    if (realFolder.isEmpty())
        return QStringLiteral("the shown folder cannot be reached");
    if (!isInside(realFile, realFolder))
        return QStringLiteral("not a file inside the shown folder");
    return QString();
}

bool isMachineAddress(const QHostAddress& address, const TWebAddressFacts& facts) {
    if (isLocalAddress(address))
        return true;
    if (!facts.ownAddresses)
        return false;
    bool isV4 = false;
    // An IPv4-mapped IPv6 address is compared as plain IPv4, so it matches the machine's own IPv4
    // addresses.
    const quint32 v4 = address.toIPv4Address(&isV4);
    const QHostAddress plain = isV4 ? QHostAddress(v4) : address;
    for (const QHostAddress& own : facts.ownAddresses())
        if (own.isEqual(plain, QHostAddress::TolerantConversion))
            return true;
    return false;
}

QString hostRefusal(const QUrl& url, const TWebAccessRule& rule, const TWebAddressFacts& facts) {
    QString host = url.host().toLower();
    // "127.0.0.1." is 127.0.0.1 to the engine, and "example.com." is example.com.
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.isEmpty())
        return QStringLiteral("no host");
    // With local addresses allowed, any named host passes.
    if (rule.allowLocalAddresses)
        return QString();
    if (isLocalHostName(host))
        return QStringLiteral("an address of this machine");
    // An address written out is decided at once, without a lookup.
    const QHostAddress literal(host);
    if (!literal.isNull())
        return isMachineAddress(literal, facts)
                   ? QStringLiteral("an address of this machine or its link")
                   : QString();
    if (!facts.addressesOf)
        return QStringLiteral("the name's addresses cannot be checked");
    const std::optional<QList<QHostAddress>> addresses = facts.addressesOf(host);
    // No answer means the lookup was not answered in time.
    if (!addresses)
        return QStringLiteral("the name's addresses could not be learnt in time");
    // One address of this machine among several refuses the whole name.
    for (const QHostAddress& address : *addresses)
        if (isMachineAddress(address, facts))
            return QStringLiteral("a name for an address of this machine or its link");
    return QString();
}

} // namespace

bool isLocalAddress(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4) {
        const quint32 top = v4 >> 24;
        return top == 127 || (v4 >> 16) == ((169u << 8) | 254u) || v4 == 0;
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    // IPv6 loopback ::1 and the unspecified address ::.
    if (address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    // fe80::/10: first byte 0xfe and the top two bits of the second byte 10.
    return v6[0] == 0xfe && (v6[1] & 0xc0) == 0x80;
}

bool isLocalHostName(const QString& host) {
    QString name = host.toLower();
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    // Matches "localhost" and every name under it, ignoring case and trailing dots.
    return name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost"));
}

QString webAddressRefusal(const QUrl& url, WebRequestKind kind, const TWebAccessRule& rule,
                          const TWebAddressFacts& facts) {
    if (!url.isValid())
        return QStringLiteral("not a valid address");
    const QString scheme = url.scheme().toLower();
    if (isWebScheme(scheme))
        return hostRefusal(url, rule, facts);
    if (scheme == QLatin1String("file"))
        return fileRefusal(url, rule, facts);
    if (scheme == QLatin1String("about")) {
        // The empty page between items, and the document of a frame written into its page.
        const QString what = url.path();
        // Other about pages fall through to refusal.
        if (what == QLatin1String("blank") || what == QLatin1String("srcdoc"))
            return QString();
    }
    // data and blob addresses load only as parts of a page, never as a document to navigate to.
    if (kind == WebRequestKind::Resource &&
        (scheme == QLatin1String("data") || scheme == QLatin1String("blob")))
        return QString();
    return QStringLiteral("not an address the board shows");
}
