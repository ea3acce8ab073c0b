/*
 * Answers HTTPS requests on the loopback address from a table of fixed responses or from a folder.
 * The constructor loads the certificate and key and starts listening; on any early return the
 * server stays silent, which callers see through listening(). Each connection then goes through
 * serve, which gathers the request head, records it, asks answer for the response and closes after
 * sending it.
 */
#include "https_server.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

HttpsServer::HttpsServer(const QString& certificateFile, const QString& keyFile, quint16 port, QObject* parent)
    : QObject(parent) {
    QFile keyIn(keyFile);
    if (!keyIn.open(QIODevice::ReadOnly))
        return;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificateFile, QSsl::Pem);
    if (chain.isEmpty())
        return;
    ssl.setLocalCertificateChain(chain);
    // The key is read as an elliptic-curve key; QSslKey is null for a PEM key of another kind.
    ssl.setPrivateKey(QSslKey(&keyIn, QSsl::Ec));
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone); // clients are not asked for certificates
    m_server.setSslConfiguration(ssl);
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(static_cast<QSslSocket*>(socket));
    });
    m_server.listen(QHostAddress::LocalHost, port);
}

// Fixed responses win over files. The path is decoded before it is searched for "..", so %2e%2e is
// found too.
HttpsServer::Response HttpsServer::answer(const QByteArray& path) const {
    if (auto it = m_routes.constFind(path); it != m_routes.constEnd())
        return *it;
    const QString relative = QString::fromUtf8(QByteArray::fromPercentEncoding(path));
    if (!m_folder.isEmpty() && !relative.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        // Drops the leading slash, as QDir::filePath returns an absolute path unchanged and would
        // ignore the folder.
        QFile file(QDir(m_folder).filePath(relative.mid(1)));
        if (file.open(QIODevice::ReadOnly))
            return {200, file.readAll(), 0};
    }
    return {404, "not found", 0};
}

void HttpsServer::serve(QSslSocket* socket) {
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // Shared with the lambda, because a request head may arrive over several readyRead signals.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        Request request{first.value(0), first.value(1), {}};
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        buffer->clear();
        m_requests.append(request);
        const Response response = answer(request.path);
        // With the socket as context, the delayed answer is dropped if the client leaves first.
        QTimer::singleShot(response.delayMs, socket, [socket, response] {
            socket->write("HTTP/1.1 " + QByteArray::number(response.status) + " X\r\nContent-Length: " +
                          QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n");
            socket->write(response.body);
            socket->disconnectFromHost();
        });
    });
}
