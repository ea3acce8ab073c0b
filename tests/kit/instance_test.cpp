// One instance per user and display: the socket's place, its message framing, and a second
// launch handing its message to the first (in one process: the later launch runs on a thread).
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "QuorKit/SingleInstance.h"

namespace {

using QuorKit::MessageReader;
using QuorKit::SingleInstance;

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // Whether the variable existed is recorded before it is overwritten, because qgetenv returns
    // an empty array both for an unset variable and for an empty one.
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)) {
        m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Runs the main thread's events until `done` holds (or 10 s pass).
template <typename Done>
void spinUntil(Done done) {
    // The condition is polled every 5 ms from inside the event loop, so sockets and queued calls
    // of this thread are served between two checks. Running into the time limit is not reported:
    // callers check the outcome themselves.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    // With the loop as receiver, a timer still pending when this function returns is dropped
    // together with the loop.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // The condition may hold already, and then the loop is not entered at all.
    if (!done())
        loop.exec();
}

// Starts a later launch on a thread (its blocking hand-over needs the first's event loop
// running here) and returns its role.
SingleInstance::Role launchAgain(const QString& path, const QByteArray& message) {
    // The flag is set after the role is written and the role is read only after the join, so the
    // plain variable needs no lock of its own.
    std::atomic<bool> done{false};
    SingleInstance::Role role = SingleInstance::Role::primary;
    std::thread later([&] {
        // The object is created, used and destroyed on the same thread, as a QObject working with
        // sockets requires.
        SingleInstance second(path);
        role = second.start(message);
        done = true;
    });
    spinUntil([&] { return done.load(); });
    // The 10 s limit ends only the event loop; the join still waits for start() to return.
    later.join();
    return role;
}

} // namespace

TEST(InstanceMessages, FramingAndLimits) {
    const QByteArray url = "file:///home/me/poster.png";
    const QByteArray framed = QuorKit::frameMessage(url);
    // The frame is a four-byte length followed by the body: 26 bytes of URL make 30 bytes.
    ASSERT_EQ(framed.size(), 4 + url.size());

    {   // arriving byte by byte
        MessageReader reader;
        // Stops one byte short of the end: 29 single bytes must each leave the reader incomplete,
        // and the 30th, fed below, completes it.
        for (qsizetype i = 0; i + 1 < framed.size(); ++i)
            ASSERT_EQ(reader.feed(framed.mid(i, 1)), MessageReader::State::incomplete) << i;
        EXPECT_EQ(reader.feed(framed.right(1)), MessageReader::State::complete);
        EXPECT_EQ(reader.message(), url);
    }
    // The length is big-endian: 00000003 with two body bytes is a message of 3 still missing one.
    // 00010001 is 65537 and is refused from the header alone, before any body byte arrives. An
    // empty message is valid, and a surplus byte makes the whole input invalid.
    const struct {
        const char* name;
        QByteArray bytes;
        MessageReader::State state;
    } cases[] = {
        {"empty message", QuorKit::frameMessage({}), MessageReader::State::complete},
        {"largest message", QuorKit::frameMessage(QByteArray(QuorKit::maxInstanceMessage, 'a')),
         MessageReader::State::complete},
        {"length above the limit", QByteArray::fromHex("00010001"), MessageReader::State::invalid},
        {"huge length", QByteArray::fromHex("ffffffff") + "abc", MessageReader::State::invalid},
        {"bytes after the message", QuorKit::frameMessage("ab") + "c", MessageReader::State::invalid},
        {"short header", QByteArray::fromHex("0000"), MessageReader::State::incomplete},
        {"short body", QByteArray::fromHex("00000003") + "ab", MessageReader::State::incomplete},
    };
    for (const auto& c : cases) {
        MessageReader reader;
        EXPECT_EQ(reader.feed(c.bytes), c.state) << c.name;
    }
    // A reader serves one message: anything fed after completion turns it invalid instead of
    // starting a second message.
    MessageReader reader;
    ASSERT_EQ(reader.feed(framed), MessageReader::State::complete);
    EXPECT_EQ(reader.feed("more"), MessageReader::State::invalid);
}

TEST(InstanceSocket, PerUserAndDisplayInAPrivateFolder) {
    QTemporaryDir runtime;
    QTemporaryDir temp;
    ASSERT_TRUE(runtime.isValid() && temp.isValid());
    ScopedEnv tmp("TMPDIR", QFile::encodeName(temp.path()));
    // Setting it to empty serves only to save the old value for restoring. The variable is then
    // really removed, so that DISPLAY is what tells the displays apart below.
    ScopedEnv wayland("WAYLAND_DISPLAY", {});
    qunsetenv("WAYLAND_DISPLAY");

    ASSERT_EQ(chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    {
        ScopedEnv xdg("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        ScopedEnv display("DISPLAY", ":0");
        const auto zero = QuorKit::instanceSocketPath(QStringLiteral("glyphwick"));
        ASSERT_TRUE(zero);
        EXPECT_EQ(QFileInfo(*zero).absolutePath(), QDir(runtime.path()).absolutePath());
        // Changing the variable directly is fine inside the scope: the destructor restores the
        // value saved at construction, not the last one set.
        qputenv("DISPLAY", ":1");
        const auto one = QuorKit::instanceSocketPath(QStringLiteral("glyphwick"));
        ASSERT_TRUE(one);
        EXPECT_NE(*zero, *one);
        // A Unix socket address has room for about a hundred bytes of path, so a display name of
        // 300 characters must not be copied into the file name at full length.
        qputenv("DISPLAY", QByteArray(300, 'x'));
        const auto longName = QuorKit::instanceSocketPath(QStringLiteral("glyphwick"));
        ASSERT_TRUE(longName);
        EXPECT_LT(QFile::encodeName(*longName).size(), 100);
    }
    // A runtime folder others can read is not used: a 0700 folder of this user in TMPDIR is.
    ASSERT_EQ(chmod(QFile::encodeName(runtime.path()).constData(), 0755), 0);
    {
        ScopedEnv xdg("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const auto path = QuorKit::instanceSocketPath(QStringLiteral("glyphwick"));
        ASSERT_TRUE(path);
        const QString folder = QFileInfo(*path).absolutePath();
        EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir(temp.path()).absolutePath());
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &st), 0);
        // The mask strips the file type bits and leaves the permissions to compare.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, geteuid());

        // That folder opened to others is refused, not reused.
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0777), 0);
        // The result is empty: the function neither tightens the folder's mode again nor picks
        // another place.
        EXPECT_FALSE(QuorKit::instanceSocketPath(QStringLiteral("glyphwick")));
    }
}

TEST(SingleInstanceHandOver, LaterLaunchHandsItsMessageToTheFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.socket"));
    SingleInstance first(path);
    ASSERT_EQ(first.start("ignored"), SingleInstance::Role::primary);
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    EXPECT_EQ(launchAgain(path, "file:///a.png"), SingleInstance::Role::forwarded);
    // An empty message is still a hand-over and must reach the first instance as a signal of its
    // own.
    EXPECT_EQ(launchAgain(path, ""), SingleInstance::Role::forwarded);
    spinUntil([&] { return received.count() >= 2; });
    ASSERT_EQ(received.count(), 2);
    EXPECT_EQ(received.at(0).at(0).toByteArray(), "file:///a.png");
    EXPECT_EQ(received.at(1).at(0).toByteArray(), "");
    // Starting an instance that already holds the role keeps it primary; it does not forward to
    // itself.
    EXPECT_EQ(first.start("again"), SingleInstance::Role::primary);
}

TEST(SingleInstanceHandOver, SocketLeftByADeadProcessIsTakenOver) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.socket"));
    // A bound socket file with nobody listening, as a crashed instance leaves it.
    {
        // bind() creates the socket file, and without listen() a connection to it is refused.
        // close() does not delete the file, so the path stays occupied.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        // The address was zero-initialised, which supplies the terminator that is not copied here.
        std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    ASSERT_TRUE(QFileInfo::exists(path));
    SingleInstance first(path);
    EXPECT_EQ(first.start("file:///a.png"), SingleInstance::Role::primary);
    EXPECT_EQ(launchAgain(path, "file:///b.png"), SingleInstance::Role::forwarded);
}

TEST(SingleInstanceHandOver, OversizedOrSilentClientsAreDropped) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.socket"));
    SingleInstance first(path);
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    // A later launch refuses to send more than the limit itself.
    SingleInstance tooBig(path);
    // One byte above the limit gives standalone: the launch has not handed anything over, and it
    // does not take the primary role from the first either.
    EXPECT_EQ(tooBig.start(QByteArray(QuorKit::maxInstanceMessage + 1, 'a')), SingleInstance::Role::standalone);

    // A client announcing more than the limit is disconnected without a message.
    std::atomic<bool> closed{false};
    // The client blocks in its waits while the server needs this thread's event loop, hence the
    // separate thread. If it cannot connect it returns with the flag unset, and the test fails
    // after the loop's time limit.
    std::thread client([&] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(2000))
            return;
        // The header announces 2147483647 bytes and only 1000 follow, so a server waiting for the
        // body would keep the connection open.
        socket.write(QByteArray::fromHex("7fffffff") + QByteArray(1000, 'a'));
        socket.waitForBytesWritten(2000);
        // waitForReadyRead() returns false on a timeout as well as on a disconnection, so the
        // socket's state has to tell them apart. If the socket is still connected, up to 3 more
        // seconds are allowed for the disconnection.
        closed = !socket.waitForReadyRead(3000) && socket.state() != QLocalSocket::ConnectedState;
        if (!closed)
            closed = socket.waitForDisconnected(3000);
    });
    spinUntil([&] { return closed.load(); });
    client.join();
    EXPECT_TRUE(closed);
    EXPECT_EQ(received.count(), 0);

    // The server still serves well-formed launches afterwards.
    EXPECT_EQ(launchAgain(path, "file:///c.png"), SingleInstance::Role::forwarded);
    spinUntil([&] { return received.count() >= 1; });
    // Exactly one: the dropped client has not left a late message behind.
    EXPECT_EQ(received.count(), 1);
}
