// The model tests run inside a QGuiApplication on Qt's offscreen platform, with a private D-Bus
// session bus (no service activation) so that the file-manager call can be watched without
// reaching the desktop of whoever runs the tests. Tesseract's OpenMP reads OMP_THREAD_LIMIT when
// the process loads, so CTest sets that one in the environment.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "i18n/Translations.h"
#include "model_test_support.h"
#include "test_main.h"

namespace {

const char* const busConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@DIR@</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

struct PrivateBus {
    std::string address;
    pid_t pid = 0;
};

// Starts dbus-daemon on a socket in `dir`, as a child that dies with this process: its address
// and process id, or nothing when it cannot run.
PrivateBus startPrivateBus(const std::string& dir) {
    const std::string configPath = dir + "/bus.conf";
    {
        std::string config = busConfig;
        config.replace(config.find("@DIR@"), 5, dir);
        std::ofstream(configPath) << config;
    }
    const std::string configArg = "--config-file=" + configPath;
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, STDERR_FILENO);
        execlp("dbus-daemon", "dbus-daemon", "--nofork", "--nopidfile", configArg.c_str(), "--print-address=1",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string address;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        address += c;
    close(fds[0]);
    if (address.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return {};
    }
    return {address, pid};
}

} // namespace

// The HEVC encoder that the tests use to make their HEIC fixtures keeps a few of its own
// allocations to the end of the process (the application itself never encodes).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:x265_malloc\n";
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // --language=fr or --language=en: CTest runs the suites once in each language.
    ModelTest::registeredLanguage = GlyphwickTest::applyLanguageArgument(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    GlyphwickTest::usePrivateUserFolders();

    // Set before the application exists, so that Qt's first look at the session bus finds it.
    QTemporaryDir busDir;
    const bool listOnly = GTEST_FLAG_GET(list_tests);
    const PrivateBus bus =
        busDir.isValid() && !listOnly ? startPrivateBus(busDir.path().toStdString()) : PrivateBus{};
    if (!bus.address.empty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(bus.address));
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    ModelTest::privateBusRunning = !bus.address.empty();

    int result = 0;
    {
        QGuiApplication app(argc, argv);
        Glyphwick::installTranslations();
        result = RUN_ALL_TESTS();
    }
    if (bus.pid > 0) {
        kill(bus.pid, SIGTERM);
        waitpid(bus.pid, nullptr, 0);
    }
    return result;
}
