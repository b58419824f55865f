#pragma once
// A small HTTP server on 127.0.0.1 for the tests: "/" asks for Basic credentials, "/open" does
// not, any other path is not found. It serves a bounded number of requests and closes each
// connection after its answer.
#include <QByteArray>
#include <QTcpServer>

#include <memory>

namespace kz::test {

extern const char* const kSelfSignedCertificate;
extern const char* const kSelfSignedKey;

class LoopbackServer
{
public:
    /// With `tls` the server speaks HTTPS with a self-signed certificate.
    LoopbackServer(QByteArray user, QByteArray password, bool tls = false);
    quint16 Port() const { return FServer->serverPort(); }
    QString Url(const char* path) const;
    /// Challenges sent and pages served so far.
    int Challenges() const { return FChallenges; }
    int Served() const { return FServed; }

private:
    void Answer(class QTcpSocket* socket);
    QByteArray FExpected;
    bool FTls;
    std::unique_ptr<QTcpServer> FServer;
    int FChallenges = 0;
    int FServed = 0;
    int FRequests = 0;
};

} // namespace kz::test
