// The window's responsiveness with the machine's whole font catalogue, on the platform Qt picks
// (offscreen with the software renderer when there is no display):
//  1. launch -> first frame showing the face count: from the process's start (as the kernel
//     records it) to the first frame drawn once the catalogue is listed;
//  2. during a full scan of one picture and the two seconds after it (results published, cards
//     made, overlay pictures loaded): the longest gap between two frames, and the longest stall
//     of the main thread's event loop (a 4 ms timer's late ticks), with the phase it fell in
//     (first pass: progress still moving; second pass: progress full, the scan not yet ended;
//     end: after the scan ended), and the scan's time.
// Usage: window_bench [--fonts DIR ...] [PICTURE] (default: docs/sample-poster.svg). --fonts
// compares these font folders (instead of the remembered ones), read through the font folders'
// cache: the face count counts once they are read. Run it with OMP_THREAD_LIMIT=1, as the
// launchers do.
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "event_loop.h"
#include "model/ScanModel.h"
#include "ui/ContentState.h"
#include "ui/Setup.h"

namespace {

// Seconds since this process started, from /proc (clock-tick resolution, 10 ms here).
double secondsSinceProcessStart() {
    std::ifstream statFile("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field; // field 22: start time in clock ticks after boot
    const double start = std::stod(field) / double(sysconf(_SC_CLK_TCK));
    std::ifstream uptimeFile("/proc/uptime");
    double uptime = 0;
    uptimeFile >> uptime;
    return uptime - start;
}

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceMain;
    sinceMain.start();
    const double startupBeforeMain = secondsSinceProcessStart();
    QGuiApplication app(argc, argv);
    QString picture = QStringLiteral(GLYPHWICK_SOURCE_DIR "/docs/sample-poster.svg");
    QStringList folders;
    bool foldersGiven = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QStringLiteral("--fonts") && i + 1 < argc) {
            folders.append(QString::fromLocal8Bit(argv[++i]));
            foldersGiven = true;
        } else {
            picture = arg;
        }
    }

    QQmlApplicationEngine engine;
    Glyphwick::ScanModel model;
    if (foldersGiven) {
        model.fontFolders().setSettingsFile({});
        for (const QString& folder : folders)
            model.fontFolders().add(folder);
    }
    auto* view = Glyphwick::Ui::setUp(engine, model);
    auto* window = view ? qobject_cast<QQuickWindow*>(engine.rootObjects().value(0)) : nullptr;
    if (!window) {
        std::fprintf(stderr, "window_bench: the window did not load\n");
        return 1;
    }
    double firstCountedFrame = -1;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        if (firstCountedFrame < 0 && model.faceCount() > 0 && !model.fontFolders().reading())
            firstCountedFrame = startupBeforeMain + sinceMain.nsecsElapsed() / 1e9;
    });
    if (!runUntil([&] { return firstCountedFrame >= 0; }, 120)) {
        std::fprintf(stderr, "window_bench: no frame with the face count within two minutes\n");
        return 1;
    }
    std::printf("faces: %lld (%lld from font folders)\n", static_cast<long long>(model.faceCount()),
                static_cast<long long>(model.folderFaceCount()));
    std::printf("launch -> first frame with the face count: %.3f s (process start to main: %.3f s)\n",
                firstCountedFrame, startupBeforeMain);

    model.loadFile(QUrl::fromLocalFile(picture));
    if (model.lines().empty()) {
        std::fprintf(stderr, "window_bench: no line in %s\n", qPrintable(picture));
        return 1;
    }
    std::printf("picture: %s, %zu lines\n", qPrintable(picture), model.lines().size());
    runUntil([] { return false; }, 1); // let the preview settle

    QElapsedTimer clock;
    qint64 lastFrame = -1, longestFrameGap = 0, frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        if (!clock.isValid())
            return;
        const qint64 now = clock.nsecsElapsed();
        if (lastFrame >= 0)
            longestFrameGap = std::max(longestFrameGap, now - lastFrame);
        lastFrame = now;
        ++frames;
    });
    // Where the main thread is: the first pass reports progress, the rest of the scan (second
    // pass, refining, overlays) runs with the bar full, then the results are published.
    const auto phase = [&] {
        if (!model.scanning())
            return "end";
        return model.progress() < 1.0 ? "first pass" : "second pass";
    };
    // The main thread's own CPU time across the longest stall tells work on the main thread
    // (close to the stall) from the thread waiting for a core (close to nothing).
    const auto threadCpuNanoseconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    };
    qint64 lastTick = -1, longestStall = 0, lastTickCpu = 0, longestStallCpu = 0;
    const char* longestStallPhase = "none";
    std::map<std::string, qint64> longestByPhase{{"first pass", 0}, {"second pass", 0}, {"end", 0}};
    const char* lastTickPhase = "first pass";
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(4);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNanoseconds();
        // A stall is charged to the phase the main thread was in when it began: the tick
        // before it.
        if (lastTick >= 0)
            longestByPhase[lastTickPhase] = std::max(longestByPhase[lastTickPhase], now - lastTick);
        if (lastTick >= 0 && now - lastTick > longestStall) {
            longestStall = now - lastTick;
            longestStallPhase = lastTickPhase;
            longestStallCpu = cpu - lastTickCpu;
        }
        lastTick = now;
        lastTickCpu = cpu;
        lastTickPhase = phase();
    });
    clock.start();
    ticker.start();
    model.startScan();
    if (!runUntil([&] { return !model.scanning(); }, 1800)) {
        std::fprintf(stderr, "window_bench: the scan did not end within half an hour\n");
        return 1;
    }
    const double scanSeconds = clock.nsecsElapsed() / 1e9;
    const qint64 framesDuringScan = frames;
    // After the scan a frame is drawn only when something changes, so gaps between frames say
    // nothing there; the stall ticker goes on.
    const qint64 longestFrameGapDuringScan = longestFrameGap;
    runUntil([] { return false; }, 2); // the results panel, its cards and their pictures
    ticker.stop();
    std::printf("scan: %.2f s, %lld frames, %zu results\n", scanSeconds, static_cast<long long>(framesDuringScan),
                model.results().size());
    std::printf("longest gap between frames during the scan: %.1f ms\n", longestFrameGapDuringScan / 1e6);
    std::printf("longest main-thread stall during the scan and 2 s after (4 ms timer): %.1f ms, in the %s "
                "(main thread running %.1f ms of it)\n",
                longestStall / 1e6, longestStallPhase, longestStallCpu / 1e6);
    std::printf("longest stall by phase: first pass %.1f ms, second pass %.1f ms, end %.1f ms\n",
                longestByPhase["first pass"] / 1e6, longestByPhase["second pass"] / 1e6, longestByPhase["end"] / 1e6);
    return 0;
}
