// What each line's own ranking and the same-shapes groups add to a scan: whole scans through
// ScanModel (ranking, refine, groups, overlays, as the window runs them) of one picture with its
// lines' texts, over the machine's font catalogue, with the additions switched off, each one
// alone, and both on, in turn, REPEATS times. Prints the best wall and processor time of each
// and their ratio to the scan without additions (other load on the machine only ever makes a
// run slower; processor time is what it inflates least).
// Usage: additions_bench PICTURE TEXT... [--repeat N]   (default 3; one TEXT per detected line)
// Run it with OMP_THREAD_LIMIT=1, as the launchers do.
#include <QEventLoop>
#include <QGuiApplication>
#include <QUrl>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "model/ScanModel.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Times {
    double wall = 1e300, cpu = 1e300;
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int repeat = 3;
    if (const auto at = args.indexOf(QStringLiteral("--repeat")); at >= 0 && at + 1 < args.size()) {
        repeat = std::max(1, args[at + 1].toInt());
        args.remove(at, 2);
    }
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: additions_bench PICTURE TEXT... [--repeat N]\n");
        return 2;
    }
    Glyphwick::ScanModel model;
    model.setRecognizeOnLoad(false);
    model.loadFile(QUrl::fromLocalFile(args[0]));
    QEventLoop wait;
    const auto loading = std::chrono::steady_clock::now();
    while (!model.hasPicture() && std::chrono::steady_clock::now() - loading < std::chrono::seconds(30))
        wait.processEvents(QEventLoop::AllEvents, 50);
    if (!model.hasPicture() || model.lines().empty()) {
        std::fprintf(stderr, "no picture or no line: %s\n", qPrintable(model.statusText()));
        return 1;
    }
    for (qsizetype i = 0; i < qsizetype(model.lines().size()); ++i) {
        if (i + 1 < args.size())
            model.setLineText(i, args[i + 1]);
        else
            model.setLineEnabled(i, false);
    }
    model.ensureFaces();

    const struct {
        const char* name;
        bool eachLine, sameShapes;
    } modes[] = {{"no additions", false, false}, {"each line", true, false}, {"same shapes", false, true}, {"both", true, true}};
    Times best[std::size(modes)];
    for (int r = 0; r <= repeat; ++r) { // the first round warms caches up, untimed
        for (std::size_t m = 0; m < std::size(modes); ++m) {
            model.setRankEachLine(modes[m].eachLine);
            model.setGroupSameShapes(modes[m].sameShapes);
            const double c0 = cpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            model.startScan();
            while (model.scanning())
                wait.processEvents(QEventLoop::WaitForMoreEvents);
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const double cpu = cpuSeconds() - c0;
            if (r > 0) {
                best[m].wall = std::min(best[m].wall, wall);
                best[m].cpu = std::min(best[m].cpu, cpu);
            }
        }
    }
    std::printf("%zu faces, %zu lines, %s\n", model.faces().size(), std::size_t(args.size() - 1),
                qPrintable(model.statusText()));
    for (std::size_t m = 0; m < std::size(modes); ++m)
        std::printf("%-13s %.3f s wall, %.3f s processor: %.3f x wall, %.3f x processor\n", modes[m].name, best[m].wall,
                    best[m].cpu, best[m].wall / best[0].wall, best[m].cpu / best[0].cpu);
    return 0;
}
