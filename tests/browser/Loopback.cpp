#include "Loopback.h"

#include <QTcpSocket>

namespace kz::test {

namespace {
constexpr int kMaxRequests = 64;
constexpr int kMaxRequestBytes = 16384;
} // namespace

LoopbackServer::LoopbackServer(QByteArray user, QByteArray password)
    : FExpected("Basic " + (user + ":" + password).toBase64())
{
    FServer.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = FServer.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString LoopbackServer::Url(const char* path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(QLatin1String(path));
}

void LoopbackServer::Answer(QTcpSocket* socket)
{
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (request.size() > kMaxRequestBytes || ++FRequests > kMaxRequests) {
        socket->abort();
        return;
    }
    if (!request.contains("\r\n\r\n")) return;
    QByteArray line = request.left(request.indexOf("\r\n"));
    bool open = line.startsWith("GET /open ");
    QByteArray authorization;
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
    socket->disconnectFromHost();
}

} // namespace kz::test
