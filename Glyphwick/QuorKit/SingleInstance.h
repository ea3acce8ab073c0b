#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

class QLocalServer;
class QLocalSocket;

// One running instance per user and display. The first launch listens on a local socket that
// only the same user can reach (in $XDG_RUNTIME_DIR, or a private 0700 folder); a later launch
// connects, hands its message (the file it was given) to the first and exits.
namespace QuorKit {

// Framing of the socket's messages: a 4-byte big-endian length, then that many bytes.
inline constexpr qsizetype maxInstanceMessage = 64 * 1024;
QByteArray frameMessage(const QByteArray& payload);

// Reads one framed message from bytes that arrive in pieces.
class MessageReader {
public:
    enum class State { incomplete, complete, invalid };
    // Adds bytes; `complete` once the whole message is in (`message()`), `invalid` for a length
    // above maxInstanceMessage or bytes after the message.
    State feed(const QByteArray& bytes);
    const QByteArray& message() const { return m_message; }

private:
    QByteArray m_buffer;
    QByteArray m_message;
    State m_state = State::incomplete;
};

// Where the socket of `appSlug` lives for this user and display: $XDG_RUNTIME_DIR when it is a
// folder of this user closed to others, else a 0700 folder of this user in the temporary folder
// (made when missing). Absent when neither is safe.
std::optional<QString> instanceSocketPath(const QString& appSlug);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,    // this process listens: it is the one instance
        forwarded,  // another instance took the message: this process should exit
        standalone, // no safe socket, or the running instance did not answer: run alone
    };

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `message` to a running instance, or becomes the one instance when there is none
    // (a socket left by a process that died is removed first). Blocks for at most a few seconds.
    Role start(const QByteArray& message);

    QString socketPath() const { return m_path; }

Q_SIGNALS:
    // A later launch's message (the primary instance only).
    void messageReceived(const QByteArray& message);

private:
    std::optional<Role> forward(const QByteArray& message);
    void accept();
    void serve(QLocalSocket* socket);

    QString m_path;
    QLocalServer* m_server = nullptr;
};

} // namespace QuorKit
