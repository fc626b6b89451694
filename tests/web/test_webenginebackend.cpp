#include "support/eventloop.h"
#include "web/webviewbackend.h"
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>
#include <gtest/gtest.h>

// Qt WebEngine's own code frees some of its objects with another size than it made them with,
// which AddressSanitizer reports when a page goes. That one check is off for this program, which
// drives the real engine, so that the tests still run under the sanitizers; the environment's
// ASAN_OPTIONS are added to it.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

namespace {

// The engine puts every request of a page to the board's rule, pictures included, and a refused
// one never leaves the machine's engine: a server on 127.0.0.1 sees nothing of it. Allowed, the
// same request arrives.
TEST(WebEngineGate, APagesRequestsArePutToTheRuleAndRefusedOnesAreNeverMade) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++connections;
            socket->close();
            socket->deleteLater();
        }
    });
    const QString picture =
        QStringLiteral("http://127.0.0.1:%1/picture.png").arg(server.serverPort());

    QWidget parent;
    parent.resize(320, 200);
    std::unique_ptr<TWebViewBackend> backend = makeDefaultWebViewBackend(&parent);
    bool allow = false;
    QStringList refused, allowed;
    backend->checkRequest = [&](const QUrl& url, WebRequestKind kind) {
        if (kind == WebRequestKind::Resource && url.host() == QLatin1String("127.0.0.1") &&
            !allow) {
            refused << url.toString();
            return QStringLiteral("an address of this machine");
        }
        allowed << url.toString();
        return QString();
    };
    int ended = 0;
    backend->onLoaded = [&](const QString&) { ++ended; };
    backend->onFailed = [&](const QString&, const QString&) { ++ended; };
    QString error;
    ASSERT_TRUE(backend->navigate(
        QStringLiteral("data:text/html,<body><img src='%1?first'></body>").arg(picture), error))
        << error.toStdString();
    ASSERT_TRUE(pumpUntil([&] { return ended >= 1 && !refused.isEmpty(); }, 60000))
        << "ended " << ended << ", refused " << refused.join(' ').toStdString();
    pumpEvents(300);
    EXPECT_EQ(refused, QStringList({picture + QStringLiteral("?first")}));
    EXPECT_EQ(connections, 0) << "a refused request reached the server";

    allow = true;
    ASSERT_TRUE(backend->navigate(
        QStringLiteral("data:text/html,<body><img src='%1?second'></body>").arg(picture), error));
    EXPECT_TRUE(pumpUntil([&] { return connections >= 1; }, 60000));
    EXPECT_TRUE(allowed.contains(picture + QStringLiteral("?second")));
    backend.reset();
}

// A redirect is put to the rule as well: a page sent on to a refused address fails to load, and
// the refused server is never asked.
TEST(WebEngineGate, ARedirectToARefusedAddressEndsTheLoadAsFailed) {
    QTcpServer target;
    ASSERT_TRUE(target.listen(QHostAddress::LocalHost));
    int targetConnections = 0;
    QObject::connect(&target, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = target.nextPendingConnection()) {
            ++targetConnections;
            socket->close();
            socket->deleteLater();
        }
    });
    const QString refusedAddress =
        QStringLiteral("http://127.0.0.1:%1/target.html").arg(target.serverPort());
    QTcpServer redirector;
    ASSERT_TRUE(redirector.listen(QHostAddress::LocalHost));
    QObject::connect(&redirector, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = redirector.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, refusedAddress] {
                socket->readAll();
                socket->write(QStringLiteral("HTTP/1.1 302 Found\r\nLocation: %1\r\n"
                                             "Content-Length: 0\r\nConnection: close\r\n\r\n")
                                  .arg(refusedAddress)
                                  .toLatin1());
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });

    QWidget parent;
    parent.resize(320, 200);
    std::unique_ptr<TWebViewBackend> backend = makeDefaultWebViewBackend(&parent);
    QStringList refused;
    backend->checkRequest = [&](const QUrl& url, WebRequestKind) {
        if (url.port() != target.serverPort())
            return QString();
        refused << url.toString();
        return QStringLiteral("an address of this machine");
    };
    QString failedUrl, loadedUrl;
    backend->onLoaded = [&](const QString& url) { loadedUrl = url; };
    backend->onFailed = [&](const QString& url, const QString&) { failedUrl = url; };
    QString error;
    ASSERT_TRUE(backend->navigate(
        QStringLiteral("http://127.0.0.1:%1/start.html").arg(redirector.serverPort()), error));
    ASSERT_TRUE(pumpUntil([&] { return !failedUrl.isEmpty() || !loadedUrl.isEmpty(); }, 60000));
    pumpEvents(300);
    EXPECT_EQ(refused, QStringList({refusedAddress}));
    EXPECT_FALSE(failedUrl.isEmpty()) << "loaded " << loadedUrl.toStdString();
    EXPECT_EQ(targetConnections, 0) << "the refused server was asked";
    backend.reset();
}

// The board's scripts run in a world of their own: a page that hides its body and replaces
// window.scrollBy for its own scripts changes nothing for the board's.
TEST(WebEngineBackend, TheBoardsScriptsSeeTheDocumentAsItIsWhateverThePageDoes) {
    QWidget parent;
    parent.resize(320, 200);
    std::unique_ptr<TWebViewBackend> backend = makeDefaultWebViewBackend(&parent);
    bool loaded = false;
    backend->onLoaded = [&](const QString&) { loaded = true; };
    QString error;
    ASSERT_TRUE(backend->navigate(
        QStringLiteral(
            "data:text/html,<body><p>text</p><script>"
            "Object.defineProperty(document, 'body', {get() { throw new Error('<b>x</b>'); }});"
            "window.scrollBy = function () { throw new Error('no'); };"
            "window.pageSecret = 42;</script></body>"),
        error));
    ASSERT_TRUE(pumpUntil([&] { return loaded; }, 60000));
    QVariant answer;
    bool answered = false;
    backend->runScript(
        QStringLiteral("document.body.tagName + ' ' + typeof window.pageSecret + ' ' +"
                       "String(window.scrollBy).indexOf('[native code]')"),
        [&](const QVariant& value) {
            answer = value;
            answered = true;
        });
    ASSERT_TRUE(pumpUntil([&] { return answered; }, 30000));
    EXPECT_EQ(answer.toString().section(QLatin1Char(' '), 0, 1), QStringLiteral("BODY undefined"));
    EXPECT_NE(answer.toString().section(QLatin1Char(' '), 2), QStringLiteral("-1"))
        << answer.toString().toStdString();
    backend.reset();
}

} // namespace
