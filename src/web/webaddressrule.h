#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// What the pages of the shown folder may load. Whoever writes the folder chooses what is shown,
// from the folder and from the web; nothing they write may show other files of the machine or
// reach the machine's own services. config.ini may widen the rule (AllowLocalAddresses).
struct TWebAccessRule {
    // The shown folder as config.ini names it; local files are shown only from inside it.
    QString folder;
    // Pages may reach this machine's own addresses and link-local ones.
    bool allowLocalAddresses = false;
};

// What is asked for: a document shown in the view or in one of its frames, or something a
// document loads into itself (a picture, a script, a fetch).
enum class WebRequestKind { Document, Resource };

// How a decision learns about the machine; each answer may take time and is given up after a
// deadline by the caller's own means.
struct TWebAddressFacts {
    // The path with every symbolic link resolved, or empty when it cannot be told (missing, or
    // no answer in time).
    std::function<QString(const QString& path)> realPath;
    // The addresses a host name stands for (empty: none), or nothing when they could not be
    // learnt in time.
    std::function<std::optional<QList<QHostAddress>>(const QString& host)> addressesOf;
    // The addresses of this machine's own network interfaces (its address in the local network
    // reaches the same services as 127.0.0.1).
    std::function<QList<QHostAddress>()> ownAddresses;
};

// Empty when the engine may load url; otherwise why not, in words for the journal.
// Documents come from http and https, from about:blank, and from files whose real path lies
// inside the folder; resources may also be data: and blob: (the page's own bytes). Everything
// else (other files, view-source:, javascript:, unknown schemes) is refused, and so are this
// machine's own addresses (loopback and those of its interfaces) and link-local ones, by number or
// by a name that stands for one, unless the rule allows them.
QString webAddressRefusal(const QUrl& url, WebRequestKind kind, const TWebAccessRule& rule,
                          const TWebAddressFacts& facts);

// Loopback (127.0.0.0/8, ::1), link-local (169.254.0.0/16, fe80::/10) and the unspecified
// address (0.0.0.0 and :: reach this machine too), also when written as IPv4 inside IPv6.
bool isLocalAddress(const QHostAddress& address);

// Whether the name alone says this machine: "localhost" and every name under it (the engine
// answers them itself, without asking the resolver).
bool isLocalHostName(const QString& host);
