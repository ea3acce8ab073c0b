#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslServer>
#include <QString>

// A small HTTPS server on 127.0.0.1 for the updater's tests: fixed answers by path, or files
// from a folder. One request per connection (the answer closes it).
class HttpsServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray body;
        int delayMs = 0; // wait before answering
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
    };

    // Serves with the PEM certificate chain and key in these files; port 0 picks a free one.
    HttpsServer(const QString& certificateFile, const QString& keyFile, quint16 port = 0, QObject* parent = nullptr);

    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    QString url(const QString& path) const { return QStringLiteral("https://") + host() + path; }

    void setResponse(const QByteArray& path, Response response) { m_routes.insert(path, std::move(response)); }
    // Paths without a fixed answer are looked up as files under `folder`.
    void setFolder(const QString& folder) { m_folder = folder; }
    const QList<Request>& requests() const { return m_requests; }

private:
    void serve(QSslSocket* socket);
    Response answer(const QByteArray& path) const;

    QSslServer m_server;
    QHash<QByteArray, Response> m_routes;
    QString m_folder;
    QList<Request> m_requests;
};
