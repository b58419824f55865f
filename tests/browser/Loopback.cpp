/*
 * Answers the engine's requests from inside the test process, over plain TCP or TLS. Each accepted
 * socket gathers its request until the headers are complete, then gets one response and is closed.
 * The counters let a test tell challenges from served pages. Everything runs from socket signals,
 * so the event loop must be pumped for any answer to leave.
 */
#include "Loopback.h"

#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>

namespace kz::test {

namespace {
// Counted each time data arrives, so a request that comes in two pieces uses up two.
constexpr int kMaxRequests = 64;
constexpr int kMaxRequestBytes = 16384;
} // namespace

// The whole expected header value is built once: user "u" and password "p" give "Basic dTpw".
LoopbackServer::LoopbackServer(QByteArray user, QByteArray password, bool tls)
    : FExpected("Basic " + (user + ":" + password).toBase64()), FTls(tls)
{
    if (tls) {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(QByteArray(kSelfSignedCertificate)));
        config.setPrivateKey(QSslKey(QByteArray(kSelfSignedKey), QSsl::Rsa));
        server->setSslConfiguration(config);
        FServer = std::move(server);
    } else {
        FServer = std::make_unique<QTcpServer>();
    }
    // Port 0 lets the system choose a free port, which Url() reads back.
    FServer->listen(QHostAddress::LocalHost, 0);
    QObject::connect(FServer.get(), &QTcpServer::pendingConnectionAvailable, [this] {
        while (QTcpSocket* socket = FServer->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString LoopbackServer::Url(const char* path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(QLatin1String(FTls ? "https" : "http"))
        .arg(Port())
        .arg(QLatin1String(path));
}

void LoopbackServer::Answer(QTcpSocket* socket)
{
    // A request may arrive in pieces, so the bytes so far are kept on the socket itself.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (request.size() > kMaxRequestBytes || ++FRequests > kMaxRequests) {
        socket->abort();
        return;
    }
    if (!request.contains("\r\n\r\n")) return;
    QByteArray line = request.left(request.indexOf("\r\n"));
    // The space after the path makes the match exact: "/opening" is not "/open".
    bool open = line.startsWith("GET /open ");
    if (!open && !line.startsWith("GET / ")) {
        // The engine's own requests (the site's icon) are neither pages nor challenges.
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    QByteArray authorization;
    // The name is compared in lower case, but the value is cut from the original line because
    // Base64 is case-sensitive. "authorization:" has 14 characters; trimmed() drops the space and
    // the carriage return.
    for (const QByteArray& header : request.split('\n'))
        if (header.toLower().startsWith("authorization:")) authorization = header.mid(14).trimmed();
    QByteArray response;
    if (open || authorization == FExpected) {
        ++FServed;
        QByteArray body = "<html><body><p id=\"page\">" + QByteArray(open ? "open page" : "secret page") +
                          "</p></body></html>";
        response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    } else {
        ++FChallenges;
        QByteArray body = "<html><body>denied</body></html>";
        response = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"kz\"\r\n"
                   "Content-Type: text/html\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    socket->write(response);
    // Closes only after the pending bytes are written, unlike abort().
    socket->disconnectFromHost();
}

} // namespace kz::test
