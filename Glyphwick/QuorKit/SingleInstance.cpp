#include "QuorKit/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QtEndian>
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QuorKit {
namespace {

constexpr int connectMs = 1000;
constexpr int writeMs = 3000;
// The first instance answers from its event loop, which may still be busy starting up (the
// window, the font catalogue): a later launch waits this long before running alone.
constexpr int answerMs = 20000;
// A client that connects and says nothing is dropped after this long.
constexpr int serveMs = 5000;
constexpr char ack = '\x01';

// A folder that is this user's own and closed to everyone else (not a link to one).
bool isPrivateFolder(const QString& path) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    return lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

// The display this process shows on, as a file-name part.
QString displayPart() {
    QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("nodisplay");
    QString part;
    for (const char c : display) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-';
        part += plain ? QLatin1Char(c) : QLatin1Char('_');
    }
    // Socket paths are limited to about 100 bytes: a long display name is shortened to a hash.
    if (part.size() > 32)
        part = QString::fromLatin1(QCryptographicHash::hash(display, QCryptographicHash::Sha256).toHex().left(16));
    return part;
}

// The connecting process must run as this user (the folder already keeps others out).
bool peerIsThisUser(const QLocalSocket* socket) {
    struct ucred cred {};
    socklen_t size = sizeof cred;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    return fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == geteuid();
}

} // namespace

QByteArray frameMessage(const QByteArray& payload) {
    QByteArray framed(4, '\0');
    qToBigEndian(static_cast<quint32>(payload.size()), framed.data());
    return framed + payload;
}

MessageReader::State MessageReader::feed(const QByteArray& bytes) {
    if (m_state != State::incomplete)
        return m_state = bytes.isEmpty() ? m_state : State::invalid;
    m_buffer += bytes;
    if (m_buffer.size() < 4)
        return m_state;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    if (length > static_cast<quint32>(maxInstanceMessage))
        return m_state = State::invalid;
    const qsizetype total = 4 + static_cast<qsizetype>(length);
    if (m_buffer.size() < total)
        return m_state;
    if (m_buffer.size() > total)
        return m_state = State::invalid;
    m_message = m_buffer.mid(4);
    m_buffer.clear();
    return m_state = State::complete;
}

std::optional<QString> instanceSocketPath(const QString& appSlug) {
    const QString name = appSlug + QLatin1Char('-') + displayPart() + QStringLiteral(".socket");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return QDir(runtime).filePath(name);

    const QString folder = QDir::temp().filePath(appSlug + QStringLiteral("-") + QString::number(geteuid()));
    const QByteArray native = QFile::encodeName(folder);
    // mkdir fails when the name exists; whatever is there must then pass the same check.
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!isPrivateFolder(folder))
        return std::nullopt;
    return QDir(folder).filePath(name);
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent) : QObject(parent), m_path(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

std::optional<SingleInstance::Role> SingleInstance::forward(const QByteArray& message) {
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(connectMs))
        return std::nullopt; // nobody listens: no socket, or one left by a process that died
    socket.write(frameMessage(message));
    if (!socket.waitForBytesWritten(writeMs) && socket.bytesToWrite() > 0)
        return Role::standalone;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(answerMs))
            return Role::standalone; // connected but silent: the running instance is stuck
    }
    char reply = 0;
    socket.getChar(&reply);
    return reply == ack ? Role::forwarded : Role::standalone;
}

SingleInstance::Role SingleInstance::start(const QByteArray& message) {
    if (m_server || message.size() > maxInstanceMessage)
        return m_server ? Role::primary : Role::standalone;
    // Two launches at once must not both find no instance and both listen: the check and the
    // listen happen under one lock.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(connectMs + writeMs + answerMs + 1000))
        return Role::standalone;

    if (auto role = forward(message))
        return *role;

    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_path)) {
        // A socket file nobody answers on: left by a process that died.
        QLocalServer::removeServer(m_path);
        if (!server->listen(m_path)) {
            delete server;
            return Role::standalone;
        }
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return Role::primary;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void SingleInstance::serve(QLocalSocket* socket) {
    auto reader = std::make_shared<MessageReader>();
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, &QLocalSocket::abort);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::errorOccurred, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader] {
        switch (reader->feed(socket->readAll())) {
        case MessageReader::State::incomplete:
            return;
        case MessageReader::State::invalid:
            socket->abort();
            socket->deleteLater();
            return;
        case MessageReader::State::complete:
            socket->write(QByteArray(1, ack));
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT messageReceived(reader->message());
            return;
        }
    });
    timer->start(serveMs);
}

} // namespace QuorKit
