// The window's responsiveness with the machine's whole font catalogue, on the platform Qt picks
// (offscreen with the software renderer when there is no display):
//  1. launch -> first frame showing the face count: from the process's start (as the kernel
//     records it) to the first frame drawn once the catalogue is listed;
//  2. a 24-megapixel photo (written beforehand, as load_bench writes it) dropped on the window
//     and read, text recognition included: the longest stall of the main thread's event loop
//     (a 4 ms timer's late ticks) from the drop until the picture is shown and a second after,
//     and the time the load took;
//  3. during a full scan of one picture and the two seconds after it (results published, cards
//     made, overlay pictures loaded): the longest gap between two frames, and the longest stall
//     of the main thread's event loop (a 4 ms timer's late ticks), with the phase it fell in
//     (first pass: progress still moving; second pass: progress full, the scan not yet ended;
//     end: after the scan ended), and the scan's time.
// Usage: window_bench [--fonts DIR ...] [PICTURE] (default: docs/sample-poster.svg). --fonts
// compares these font folders (instead of the remembered ones), read through the font folders'
// cache: the face count counts once they are read. Run it with OMP_THREAD_LIMIT=1, as the
// launchers do.
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <functional>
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
#include "photo.h"
#include "ui/ContentState.h"
#include "ui/Setup.h"

namespace {

// Seconds since this process started, from /proc (clock-tick resolution, 10 ms here).
double secondsSinceProcessStart() {
    std::ifstream statFile("/proc/self/stat");
    std::string stat;
    std::getline(statFile, stat); // one line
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

// The main thread's own CPU time across a stall tells work on the main thread (close to the
// stall) from the thread waiting for a core (close to nothing).
qint64 threadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The longest stalls of the main thread's event loop: a 4 ms timer's late ticks. A stall is
// charged to the phase the main thread was in when it began: the tick before it.
class StallMeter {
public:
    explicit StallMeter(std::function<const char*()> phase) : phase_(std::move(phase)) {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(4);
        QObject::connect(&ticker_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        clock_.start();
        ticker_.start();
    }
    void stop() { ticker_.stop(); }
    qint64 longest() const { return longest_; }
    const char* longestPhase() const { return longestPhase_; }
    qint64 longestCpu() const { return longestCpu_; }
    qint64 longestIn(const std::string& phase) { return byPhase_[phase]; }

private:
    void tick() {
        const qint64 now = clock_.nsecsElapsed();
        const qint64 cpu = threadCpuNanoseconds();
        if (lastTick_ >= 0) {
            byPhase_[lastPhase_] = std::max(byPhase_[lastPhase_], now - lastTick_);
            if (now - lastTick_ > longest_) {
                longest_ = now - lastTick_;
                longestPhase_ = lastPhase_;
                longestCpu_ = cpu - lastCpu_;
            }
        }
        lastTick_ = now;
        lastCpu_ = cpu;
        lastPhase_ = phase_();
    }

    std::function<const char*()> phase_;
    QTimer ticker_;
    QElapsedTimer clock_;
    qint64 lastTick_ = -1, longest_ = 0, lastCpu_ = 0, longestCpu_ = 0;
    const char* lastPhase_ = "";
    const char* longestPhase_ = "none";
    std::map<std::string, qint64> byPhase_;
};

// Drops the file on the window as a user's drag from a file manager would.
void dropFile(QQuickWindow* window, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at(window->width() / 2, window->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window, &drop);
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

    // A 24-megapixel photo dropped and read while the window draws.
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo-24mp.png"));
    if (!dir.isValid() || !writePhoto(photo, 6000, 4000)) {
        std::fprintf(stderr, "window_bench: could not write the photo\n");
        return 1;
    }
    {
        bool dropped = false;
        StallMeter stalls([&] { return !dropped ? "before" : model.loading() ? "reading" : "shown"; });
        stalls.start();
        runUntil([] { return false; }, 1);
        QElapsedTimer loadClock;
        loadClock.start();
        dropped = true;
        dropFile(window, photo);
        if (!runUntil([&] { return model.hasPicture() && !model.loading(); }, 600)) {
            std::fprintf(stderr, "window_bench: the photo was not read within ten minutes\n");
            return 1;
        }
        const double loadSeconds = loadClock.nsecsElapsed() / 1e9;
        runUntil([] { return false; }, 1); // the picture and its lines drawn
        stalls.stop();
        std::printf("24-megapixel photo dropped and read: %.2f s, %zu lines\n", loadSeconds, model.lines().size());
        std::printf("longest main-thread stall from the drop to a second after the picture shows (4 ms timer): "
                    "%.1f ms, while %s (main thread running %.1f ms of it)\n",
                    std::max(stalls.longestIn("reading"), stalls.longestIn("shown")) / 1e6,
                    stalls.longestIn("reading") >= stalls.longestIn("shown") ? "reading" : "shown",
                    stalls.longestCpu() / 1e6);
    }

    model.loadFile(QUrl::fromLocalFile(picture));
    runUntil([&] { return !model.loading(); }, 600);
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
    StallMeter stalls(phase);
    clock.start();
    stalls.start();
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
    stalls.stop();
    std::printf("scan: %.2f s, %lld frames, %zu results\n", scanSeconds, static_cast<long long>(framesDuringScan),
                model.results().size());
    std::printf("longest gap between frames during the scan: %.1f ms\n", longestFrameGapDuringScan / 1e6);
    std::printf("longest main-thread stall during the scan and 2 s after (4 ms timer): %.1f ms, in the %s "
                "(main thread running %.1f ms of it)\n",
                stalls.longest() / 1e6, stalls.longestPhase(), stalls.longestCpu() / 1e6);
    std::printf("longest stall by phase: first pass %.1f ms, second pass %.1f ms, end %.1f ms\n",
                stalls.longestIn("first pass") / 1e6, stalls.longestIn("second pass") / 1e6, stalls.longestIn("end") / 1e6);
    return 0;
}
