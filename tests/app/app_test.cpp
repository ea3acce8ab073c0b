// The program's start-up: which argument is the file, and two real processes where the second
// launch hands its first file to the first instance and exits.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <csignal>
#include <sys/stat.h>

#include "app/AppStartup.h"

namespace {

// A probe's output, line by line: lines not yet waited for stay for the next wait.
class Lines {
public:
    // Keeps a reference, so the process must outlive this object. Nothing is read before the first
    // wait.
    explicit Lines(QProcess& process) : m_process(process) {}

    // Waits (at most 10 s) for `line`; true when it came. `seen` gets the lines read up to it
    // (or all read, when it did not come); they are consumed.
    bool waitFor(const QString& line, QStringList* seen = nullptr) {
        for (int i = 0; i < 200; ++i) {
            // Searches the lines already read before touching the process: the line waited for now
            // may have come in the same read as the one before it.
            if (const qsizetype at = m_lines.indexOf(line); at >= 0) {
                if (seen)
                    *seen = m_lines.mid(0, at + 1);
                // Drops the match and what came before it: with the match at index 1, two lines go
                // and the later ones stay.
                m_lines.remove(0, at + 1);
                return true;
            }
            // An ended process with nothing left to read can send no more, and the lines of its
            // last read were searched just above.
            if (m_process.state() == QProcess::NotRunning && m_process.bytesAvailable() == 0)
                break;
            m_process.waitForReadyRead(50);
            // A read may stop in the middle of a line: `pri` stays in m_pending until `mary` and
            // its newline complete it.
            m_pending += m_process.readAllStandardOutput();
            qsizetype end;
            while ((end = m_pending.indexOf('\n')) >= 0) {
                m_lines << QString::fromUtf8(m_pending.left(end));
                m_pending.remove(0, end + 1);
            }
        }
        if (seen)
            *seen = m_lines;
        m_lines.clear();
        return false;
    }

private:
    QProcess& m_process;
    QByteArray m_pending;
    QStringList m_lines;
};

// Both processes share one environment and one working directory, made anew for each test, so that
// they meet each other and not an instance the user is running.
class TwoLaunches : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid() && work.isValid());
        chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // The last test waits for a socket named glyphwick-_test.socket, which goes with this
        // display name: change both together. WAYLAND_DISPLAY is removed so that the tester's own
        // session plays no part.
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":test"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    void TearDown() override {
        // A primary probe stays in its event loop until it is killed. Waiting for its end lets the
        // temporary folders be removed after their users are gone.
        for (QProcess* p : {&first, &later}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    void startProbe(QProcess& process, const QStringList& arguments,
                    const QString& program = QStringLiteral(GLYPHWICK_SHELL_PROBE)) {
        process.setProcessEnvironment(env);
        // The probe resolves its arguments against the current directory, so `a.png` means the
        // file of that name in `work`.
        process.setWorkingDirectory(work.path());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    QTemporaryDir runtime;
    QTemporaryDir work;
    QProcessEnvironment env;
    QProcess first;
    QProcess later;
    Lines firstLines{first};
};

} // namespace

TEST(LaunchArguments, FileArgumentsBecomeLocalFileUrls) {
    const QString cwd = QStringLiteral("/home/me/pictures");
    const struct {
        const char* argument;
        const char* url; // empty: not a file
    } cases[] = {
        {"poster.png", "file:///home/me/pictures/poster.png"},
        {"../logo.jpg", "file:///home/me/logo.jpg"},
        {"/tmp/a b.pdf", "file:///tmp/a b.pdf"},
        {"file:///tmp/from%20desktop.png", "file:///tmp/from desktop.png"},
        {"https://example.com/x.png", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto url = Glyphwick::openedFileUrl(QString::fromUtf8(c.argument), cwd);
        // value_or turns a missing URL into an empty string, which fails the comparison with a
        // message instead of reading an empty optional. toString shows %20 as a space, hence the
        // decoded paths in the table.
        if (*c.url == '\0')
            EXPECT_FALSE(url) << c.argument;
        else
            EXPECT_EQ(url.value_or(QUrl()).toString(), QString::fromUtf8(c.url)) << c.argument;
    }
    EXPECT_EQ(Glyphwick::firstOpenedFile({QString(), QStringLiteral("a.png"), QStringLiteral("b.png")}, cwd),
              QUrl::fromLocalFile(QStringLiteral("/home/me/pictures/a.png")));
    EXPECT_FALSE(Glyphwick::firstOpenedFile({}, cwd));
}

TEST_F(TwoLaunches, SecondHandsItsFirstFileToTheFirstAndExits) {
    startProbe(first, {QStringLiteral("start.png")});
    QStringList lines;
    // The role is printed once the launch is settled, so from here on a second launch has an
    // instance to find.
    ASSERT_TRUE(firstLines.waitFor(QStringLiteral("primary"), &lines)) << lines.join('|').toStdString();
    const QString start = QUrl::fromLocalFile(QDir(work.path()).filePath(QStringLiteral("start.png"))).toString();
    // Consumes the start-up lines, so that what `lines` receives later comes from the second
    // launch alone.
    ASSERT_TRUE(firstLines.waitFor(QStringLiteral("appeared ") + start, &lines)) << lines.join('|').toStdString();

    startProbe(later, {QStringLiteral("a.png"), QStringLiteral("b.png")});
    ASSERT_TRUE(later.waitForFinished(10000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(later.readAllStandardOutput()).trimmed(), "forwarded");

    const QString a = QUrl::fromLocalFile(QDir(work.path()).filePath(QStringLiteral("a.png"))).toString();
    ASSERT_TRUE(firstLines.waitFor(QStringLiteral("activate"), &lines)) << lines.join('|').toStdString();
    // The whole list is compared: an `open` line for b.png, or an activation ahead of the file,
    // would show here.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("open ") + a, QStringLiteral("activate")}));

    // A launch without a file only brings the first forward.
    startProbe(later, {});
    ASSERT_TRUE(later.waitForFinished(10000));
    EXPECT_EQ(later.exitCode(), 0);
    ASSERT_TRUE(firstLines.waitFor(QStringLiteral("activate"), &lines));
    // The earlier lines were consumed, so a single line proves that no file was opened.
    EXPECT_EQ(lines, QStringList{QStringLiteral("activate")});
}

TEST_F(TwoLaunches, InstanceThatDiedLeavesNoObstacle) {
    startProbe(first, {});
    ASSERT_TRUE(firstLines.waitFor(QStringLiteral("primary")));
    first.kill(); // no clean-up: the socket file stays
    // The killed process must be gone before the next launch, or that launch could still find it.
    first.waitForFinished(5000);

    startProbe(later, {QStringLiteral("c.png")});
    Lines laterLines(later);
    QStringList lines;
    // `primary` rather than `forwarded`: the new launch takes the role over and keeps c.png for
    // itself.
    ASSERT_TRUE(laterLines.waitFor(QStringLiteral("primary"), &lines)) << lines.join('|').toStdString();
    const QString c = QUrl::fromLocalFile(QDir(work.path()).filePath(QStringLiteral("c.png"))).toString();
    EXPECT_TRUE(laterLines.waitFor(QStringLiteral("appeared ") + c));
}

// The real program: while a first window runs, `glyphwick FILE` hands FILE over and exits at once
// with status 0, opening no window of its own.
TEST_F(TwoLaunches, SecondGlyphwickExitsWhileTheFirstRuns) {
    // The display named in SetUp is no real server, so the real program gets a platform and a
    // renderer that need none.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("FONTCONFIG_FILE"), QStringLiteral(GLYPHWICK_FONTCONFIG_FILE));
    startProbe(first, {}, QStringLiteral(GLYPHWICK_PROGRAM));
    // The first is the one instance once its socket is there.
    const QString socket = QDir(runtime.path()).filePath(QStringLiteral("glyphwick-_test.socket"));
    for (int i = 0; i < 600 && !QFileInfo::exists(socket) && first.state() == QProcess::Running; ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(socket));

    startProbe(later, {QStringLiteral(GLYPHWICK_FIXTURES "/notes.png"), QStringLiteral("other.png")},
               QStringLiteral(GLYPHWICK_PROGRAM));
    ASSERT_TRUE(later.waitForFinished(30000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
}
