// The program's start-up: which argument is the file, and two real processes where the second
// launch hands its first file to the first instance and exits.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <sys/stat.h>

#include "app/AppStartup.h"

namespace {

// Reads a probe's output lines until `line` appears (or 10 s pass).
bool waitForLine(QProcess& process, const QString& line, QStringList* seen = nullptr) {
    QStringList lines;
    QByteArray pending;
    for (int i = 0; i < 200; ++i) {
        process.waitForReadyRead(50);
        pending += process.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            lines << QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
        }
        if (lines.contains(line)) {
            if (seen)
                *seen = lines;
            return true;
        }
        if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0)
            break;
    }
    if (seen)
        *seen = lines;
    return false;
}

class TwoLaunches : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid() && work.isValid());
        chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":test"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    void TearDown() override {
        for (QProcess* p : {&first, &later}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    void startProbe(QProcess& process, const QStringList& arguments) {
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(work.path());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(GLYPHWICK_SHELL_PROBE), arguments);
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    QTemporaryDir runtime;
    QTemporaryDir work;
    QProcessEnvironment env;
    QProcess first;
    QProcess later;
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
    ASSERT_TRUE(waitForLine(first, QStringLiteral("primary"), &lines)) << lines.join('|').toStdString();
    const QString start = QUrl::fromLocalFile(QDir(work.path()).filePath(QStringLiteral("start.png"))).toString();
    ASSERT_TRUE(waitForLine(first, QStringLiteral("appeared ") + start, &lines)) << lines.join('|').toStdString();

    startProbe(later, {QStringLiteral("a.png"), QStringLiteral("b.png")});
    ASSERT_TRUE(later.waitForFinished(10000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(later.readAllStandardOutput()).trimmed(), "forwarded");

    const QString a = QUrl::fromLocalFile(QDir(work.path()).filePath(QStringLiteral("a.png"))).toString();
    ASSERT_TRUE(waitForLine(first, QStringLiteral("activate"), &lines)) << lines.join('|').toStdString();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("open ") + a, QStringLiteral("activate")}));

    // A launch without a file only brings the first forward.
    startProbe(later, {});
    ASSERT_TRUE(later.waitForFinished(10000));
    EXPECT_EQ(later.exitCode(), 0);
    ASSERT_TRUE(waitForLine(first, QStringLiteral("activate"), &lines));
    EXPECT_EQ(lines, QStringList{QStringLiteral("activate")});
}

TEST_F(TwoLaunches, InstanceThatDiedLeavesNoObstacle) {
    startProbe(first, {});
    ASSERT_TRUE(waitForLine(first, QStringLiteral("primary")));
    first.kill(); // no clean-up: the socket file stays
    first.waitForFinished(5000);

    startProbe(later, {QStringLiteral("c.png")});
    QStringList lines;
    ASSERT_TRUE(waitForLine(later, QStringLiteral("primary"), &lines)) << lines.join('|').toStdString();
    const QString c = QUrl::fromLocalFile(QDir(work.path()).filePath(QStringLiteral("c.png"))).toString();
    EXPECT_TRUE(waitForLine(later, QStringLiteral("appeared ") + c));
}
