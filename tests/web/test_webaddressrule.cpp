/*
 * Checks webAddressRefusal, which returns an empty text for an address that may be loaded and a
 * reason for one that may not, against a fake machine given as TWebAddressFacts. machine() answers
 * path resolution, name lookup and the machine's own addresses from fixed tables. allowed() pairs
 * those facts with a rule for the folder /show/, so each expectation reads as one address and
 * request kind. The first test covers schemes and files, where links and ".." are judged by the
 * resolved path. The second covers hosts that lead back to this machine, which pass only when the
 * rule allows local access.
 */
#include "web/webaddressrule.h"
#include <QHash>
#include <gtest/gtest.h>

namespace {

// A machine seen by the rule: /show is the folder, /show/outside a link to /etc/passwd, /srv/data
// a link to /show/page.html; names resolve as listed, "slow.example" not in time; the machine's
// own interfaces have 192.168.7.20 and 2001:db8::20.
TWebAddressFacts machine() {
    TWebAddressFacts facts;
    // Paths missing from the table resolve to an empty string through QHash::value. The tests
    // treat that as a file that does not exist, as with /show/missing.html and the unreachable
    // /gone.
    facts.realPath = [](const QString& path) -> QString {
        static const QHash<QString, QString> real{
            {QStringLiteral("/show"), QStringLiteral("/show")},
            {QStringLiteral("/show/page.html"), QStringLiteral("/show/page.html")},
            {QStringLiteral("/show/sub/pic.png"), QStringLiteral("/show/sub/pic.png")},
            {QStringLiteral("/show/outside"), QStringLiteral("/etc/passwd")},
            {QStringLiteral("/show/../etc/passwd"), QStringLiteral("/etc/passwd")},
            {QStringLiteral("/etc/passwd"), QStringLiteral("/etc/passwd")},
            {QStringLiteral("/showcase/a.html"), QStringLiteral("/showcase/a.html")},
            {QStringLiteral("/srv/data"), QStringLiteral("/show/page.html")},
        };
        return real.value(path);
    };
    // There are three kinds of answer: std::nullopt for a lookup not finished in time, an empty
    // list for a name with no addresses, or a list of addresses. mixed.example mixes a public
    // address with a link-local one.
    facts.addressesOf = [](const QString& host) -> std::optional<QList<QHostAddress>> {
        if (host == QLatin1String("slow.example"))
            return std::nullopt;
        if (host == QLatin1String("board"))
            return QList<QHostAddress>{QHostAddress(QStringLiteral("127.0.1.1"))};
        if (host == QLatin1String("mixed.example"))
            return QList<QHostAddress>{QHostAddress(QStringLiteral("93.184.216.34")),
                                       QHostAddress(QStringLiteral("fe80::1"))};
        if (host == QLatin1String("www.example.com"))
            return QList<QHostAddress>{QHostAddress(QStringLiteral("93.184.216.34"))};
        if (host == QLatin1String("printer.example"))
            return QList<QHostAddress>{QHostAddress(QStringLiteral("192.168.7.20"))};
        return QList<QHostAddress>{};
    };
    // The machine's own interface in its network.
    facts.ownAddresses = [] {
        return QList<QHostAddress>{QHostAddress(QStringLiteral("127.0.0.1")),
                                   QHostAddress(QStringLiteral("192.168.7.20")),
                                   QHostAddress(QStringLiteral("2001:db8::20"))};
    };
    return facts;
}

bool allowed(const QString& address, WebRequestKind kind = WebRequestKind::Document,
             bool allowLocal = false) {
    // The folder carries a trailing slash; the /showcase case checks that a sibling whose name
    // begins with /show still counts as outside it.
    const TWebAccessRule rule{QStringLiteral("/show/"), allowLocal};
    return webAddressRefusal(QUrl(address), kind, rule, machine()).isEmpty();
}

TEST(WebAddressRule, PagesComeFromTheWebAndFromFilesInsideTheFolderOnly) {
    EXPECT_TRUE(allowed(QStringLiteral("http://www.example.com/a")));
    EXPECT_TRUE(allowed(QStringLiteral("https://www.example.com:8443/a?b=c")));
    EXPECT_TRUE(allowed(QStringLiteral("about:blank")));
    EXPECT_TRUE(allowed(QStringLiteral("file:///show/page.html")));
    EXPECT_TRUE(allowed(QStringLiteral("file:///show/sub/pic.png"), WebRequestKind::Resource));
    // /srv/data is outside the folder by name but resolves into it, and /show/outside is the
    // reverse, so the resolved path decides in both directions.
    EXPECT_TRUE(allowed(QStringLiteral("file:///srv/data"))) << "a link into the folder";

    EXPECT_FALSE(allowed(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(allowed(QStringLiteral("file:///show/outside"))) << "a link out of the folder";
    EXPECT_FALSE(allowed(QStringLiteral("file:///show/../etc/passwd")));
    EXPECT_FALSE(allowed(QStringLiteral("file:///showcase/a.html"))) << "a neighbour's name";
    // A missing file, a file URL naming a host, a bare path without a scheme and every scheme
    // listed in the loop below, including an empty address, are refused as documents.
    EXPECT_FALSE(allowed(QStringLiteral("file:///show/missing.html")));
    EXPECT_FALSE(allowed(QStringLiteral("file://server/show/page.html")));
    EXPECT_FALSE(allowed(QStringLiteral("/etc/passwd")));
    for (const char* other :
         {"view-source:http://www.example.com/", "data:text/html,<p>x</p>", "javascript:alert(1)",
          "ftp://www.example.com/", "chrome://gpu", "qrc:/x", "about:version", "mailto:a@b.c", ""})
        EXPECT_FALSE(allowed(QString::fromLatin1(other))) << other;
    // A page's own bytes are no address of the machine: data: and blob: resources load.
    EXPECT_TRUE(allowed(QStringLiteral("data:image/png;base64,AAAA"), WebRequestKind::Resource));
    EXPECT_TRUE(
        allowed(QStringLiteral("blob:http://www.example.com/0d1e"), WebRequestKind::Resource));
    EXPECT_FALSE(allowed(QStringLiteral("file:///etc/passwd"), WebRequestKind::Resource));

    // A folder that cannot be reached shows no file at all.
    const TWebAccessRule lost{QStringLiteral("/gone/"), false};
    // realPath("/gone") gives an empty string, so the folder itself cannot be resolved and even a
    // file named inside it is refused.
    EXPECT_FALSE(webAddressRefusal(QUrl(QStringLiteral("file:///gone/a.html")),
                                   WebRequestKind::Document, lost, machine())
                     .isEmpty());
}

TEST(WebAddressRule, ThisMachineAndItsLinkAreReachedOnlyWhenAllowed) {
    // Every entry leads to this machine: loopback and link-local ranges, unspecified and
    // IPv4-mapped forms, localhost names with or without a trailing dot, other spellings of a
    // numeric host, and names resolving to a loopback or own address. mixed.example counts because
    // one of its two addresses is link-local; the remote list that follows sits just beside these
    // ranges.
    for (const char* local : {"http://127.0.0.1:8080/",
                              "http://127.3.4.5/",
                              "https://[::1]/",
                              "http://169.254.1.2/",
                              "http://[fe80::1]/",
                              "http://[::ffff:127.0.0.1]/",
                              "http://0.0.0.0:631/",
                              "http://localhost/",
                              "http://LOCALHOST./",
                              "http://printer.localhost/",
                              "http://127.0.0.1./",
                              "http://2130706433/",
                              "http://0x7f.1/",
                              "http://board./",
                              "http://192.168.7.20:631/",
                              "http://[::ffff:192.168.7.20]/",
                              "http://[2001:db8::20]/",
                              "http://printer.example/",
                              "ws://127.0.0.1:9222/devtools",
                              "http://board:631/",
                              "http://mixed.example/"}) {
        EXPECT_FALSE(allowed(QString::fromLatin1(local))) << local;
        EXPECT_FALSE(allowed(QString::fromLatin1(local), WebRequestKind::Resource)) << local;
        // With allowLocal set, each of them loads as a resource.
        EXPECT_TRUE(allowed(QString::fromLatin1(local), WebRequestKind::Resource, true)) << local;
    }
    // Neighbours of the local ranges are other machines.
    for (const char* remote :
         {"http://128.0.0.1/", "http://169.253.1.1/", "http://[fec0::1]/", "http://10.1.2.3/",
          "http://192.168.7.21/", "http://[2001:db8::21]/", "http://unknown.example/"})
        EXPECT_TRUE(allowed(QString::fromLatin1(remote))) << remote;
    // A name whose addresses are not known in time is not taken on trust.
    EXPECT_FALSE(allowed(QStringLiteral("http://slow.example/")));
    // A lookup that returns std::nullopt is refused above because nothing shows its host is not
    // this machine. With allowLocal that no longer matters, and it loads even as a document.
    EXPECT_TRUE(allowed(QStringLiteral("http://slow.example/"), WebRequestKind::Document, true));
}

} // namespace
