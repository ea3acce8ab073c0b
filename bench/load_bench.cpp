// Picture intake as the window does it, through ScanModel::loadFile.
//  1. A 24-megapixel photo-like PNG (a poster photographed under uneven light, with sensor
//     noise, so that it compresses like a photo): the best time of REPEATS loads without text
//     recognition (as `glyphwick-cli lines --no-ocr`), where that time goes (decoding, grey
//     conversion, binarisation, segmentation, silhouette preview), and the peak memory of one
//     such load above what the process held before, as a multiple of the grey raster (one byte
//     per pixel). A fingerprint of the silhouette and the lines shows that two builds agree.
//     The same with lines straightened (`--straighten auto`) on that photo and on the same photo
//     with its lettering turned by 5 degrees (segmented across the turn, every line resampled
//     level), each against its load without straightening, and the turned load's peak memory.
//  2. With --ocr: the time of a load of a 12-megapixel poster with text recognition (best of
//     REPEATS), and the peak memory of a 24-megapixel poster load with recognition.
// The pictures are written to a temporary folder before anything is measured.
// Usage: load_bench [REPEATS] [--ocr]   (default 3). Run it with OMP_THREAD_LIMIT=1, as the
// launchers do. load_bench --write FILE.png only writes the photo (to try the command line on it).
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "engine/binarize.h"
#include "engine/segment.h"
#include "engine/straighten.h"
#include "model/Picture.h"
#include "model/ScanModel.h"
#include "photo.h"

namespace {

// A /proc/self/status field in KiB ("VmRSS", "VmHWM"); -1 when absent.
long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    return -1;
}

// Resets the peak resident size (VmHWM) to the current one; false when the kernel refuses.
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Wall and processor time (all threads) of the fastest of `repeats` runs of f. On a shared
// machine the wall time of one run can be far off; the processor time is steadier.
struct Timing {
    double wall = 1e30;
    double cpu = 0;
};

Timing bestOf(int repeats, const std::function<void()>& f) {
    Timing best;
    for (int i = 0; i < repeats; ++i) {
        const double cpu0 = processCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        f();
        const double wall = seconds(timer);
        if (wall < best.wall)
            best = {wall, processCpuSeconds() - cpu0};
    }
    return best;
}

// FNV-1a over bytes: a fingerprint of a silhouette or of the lines, to compare two builds.
std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ULL;
    return h;
}

std::uint64_t fingerprint(const Glyphwick::ScanModel& model) {
    std::uint64_t h = 14695981039346656037ULL;
    const QImage& preview = model.maskPreview();
    for (int y = 0; y < preview.height(); ++y)
        h = fnv(h, preview.constScanLine(y), std::size_t(preview.width()));
    for (const auto& line : model.lines()) {
        const double box[] = {line.box.x, line.box.y, line.box.width, line.box.height};
        h = fnv(h, box, sizeof box);
        h = fnv(h, line.mask.d.data(), line.mask.d.size());
    }
    return h;
}

// Peak memory of one load above the process's size just before it, printed as a multiple of
// the grey raster of a w x h picture.
bool measurePeak(const QString& path, bool recognize, int w, int h, const char* label, bool straighten = false) {
    Glyphwick::ScanModel model;
    model.setRecognizeOnLoad(recognize);
    model.setStraightenLines(straighten);
    const bool reset = resetPeak();
    const long before = statusKiB("VmRSS");
    QElapsedTimer timer;
    timer.start();
    model.loadFile(QUrl::fromLocalFile(path));
    const double s = seconds(timer);
    const long peak = statusKiB("VmHWM");
    if (model.sourceImage().isNull()) {
        std::fprintf(stderr, "load_bench: %s did not load: %s\n", label, model.statusText().toUtf8().constData());
        return false;
    }
    const double rasterMiB = double(w) * double(h) / (1024.0 * 1024.0);
    const double extraMiB = double(peak - before) / 1024.0;
    std::printf("%s: %.2f s, %zu lines\n", label, s, model.lines().size());
    if (!reset || before < 0 || peak < 0)
        std::printf("  peak memory: not measurable here (/proc/self/clear_refs or VmHWM unavailable)\n");
    else
        std::printf("  peak memory %.1f MiB above the %.1f MiB before = %.2f x the grey raster (%.1f MiB)\n", extraMiB,
                    double(before) / 1024.0, extraMiB / rasterMiB, rasterMiB);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int repeats = 3;
    bool ocr = false;
    QString writeOnly;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ocr") == 0)
            ocr = true;
        else if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc)
            writeOnly = QString::fromLocal8Bit(argv[++i]);
        else if ((repeats = std::atoi(argv[i])) <= 0) {
            std::fprintf(stderr, "usage: load_bench [REPEATS] [--ocr] | load_bench --write FILE.png\n");
            return 2;
        }
    }
    if (ocr && !std::getenv("OMP_THREAD_LIMIT"))
        std::fprintf(stderr, "load_bench: OMP_THREAD_LIMIT is not set; recognition will be slower than in the app\n");

    constexpr int photoW = 6000, photoH = 4000;
    if (!writeOnly.isEmpty())
        return writePhoto(writeOnly, photoW, photoH) ? 0 : 1;

    QTemporaryDir dir;
    const QString photo = dir.filePath("photo-24mp.png");
    if (!dir.isValid() || !writePhoto(photo, photoW, photoH)) {
        std::fprintf(stderr, "load_bench: cannot write the photo\n");
        return 1;
    }

    // 1. The photo without recognition: whole loads, then each stage on its own.
    {
        std::uint64_t print = 0;
        std::size_t lines = 0;
        const Timing load = bestOf(repeats, [&] {
            Glyphwick::ScanModel model;
            model.setRecognizeOnLoad(false);
            model.loadFile(QUrl::fromLocalFile(photo));
            print = fingerprint(model);
            lines = model.lines().size();
        });
        std::printf("24 MP photo-like PNG (%d x %d, %.1f MB), no recognition: %.3f s best of %d (processor %.3f s)\n",
                    photoW, photoH, double(QFileInfo(photo).size()) / 1e6, load.wall, repeats, load.cpu);
        std::printf("  %zu lines, silhouette and lines fingerprint %016llx\n", lines, (unsigned long long)print);

        QImage image;
        const Timing decode = bestOf(repeats, [&] {
            QImageReader reader(photo);
            image = reader.read();
        });
        const Timing to24 = bestOf(1, [&] { image.convertTo(QImage::Format_RGB888); });
        MatchEngine::GrayRaster gray;
        const Timing toGrey = bestOf(repeats, [&] { gray = Glyphwick::grayRaster(image); });
        image = {};
        MatchEngine::ExtractOptions options;
        // The window's binarisation: whole strokes as a new scan model has them.
        options.wholeStrokes = Glyphwick::ScanModel::wholeStrokesByDefault;
        const Timing mean = bestOf(repeats, [&] { options.lightOnDark = Glyphwick::meanSuggestsLightOnDark(gray); });
        MatchEngine::Mask mask;
        const Timing binarise = bestOf(repeats, [&] { mask = MatchEngine::binarize(gray, options); });
        const Timing segment =
            bestOf(repeats, [&] { lines = MatchEngine::segmentLines(mask, options.minLineHeightRatio).size(); });
        const Timing straighten =
            bestOf(repeats, [&] { (void)MatchEngine::findLines(mask, options.minLineHeightRatio, true); });
        const Timing preview = bestOf(repeats, [&] {
            auto bitmap = MatchEngine::maskImage(mask);
            if (bitmap)
                (void)Glyphwick::toQImage(std::move(*bitmap));
        });
        std::printf("  stage           wall s  processor s\n");
        const std::pair<const char*, Timing> stages[] = {{"decode", decode}, {"to 3 bytes/px", to24},
                                                         {"grey", toGrey},   {"mean", mean},
                                                         {"binarise", binarise}, {"segment", segment},
                                                         {"straighten", straighten}, {"preview", preview}};
        for (const auto& [name, t] : stages)
            std::printf("  %-14s %7.3f  %7.3f\n", name, t.wall, t.cpu);
        std::printf("  (straighten: segmentation across the dominant text angle and every line measured and\n"
                    "   resampled, in place of segment)\n");
    }
    if (!measurePeak(photo, false, photoW, photoH, "24 MP photo-like PNG, no recognition"))
        return 1;

    // Straightened loads against plain ones, alternately, on the level photo and on a turned one.
    const QString turned = dir.filePath("photo-24mp-turned.png");
    if (!writePhoto(turned, photoW, photoH, 5)) {
        std::fprintf(stderr, "load_bench: cannot write the turned photo\n");
        return 1;
    }
    for (const auto& [path, label] : {std::pair{photo, "level"}, std::pair{turned, "turned 5°"}}) {
        Timing off, on;
        std::size_t lines = 0, straightened = 0;
        for (int i = 0; i < repeats; ++i) {
            for (const bool straighten : {false, true}) {
                const Timing t = bestOf(1, [&] {
                    Glyphwick::ScanModel model;
                    model.setRecognizeOnLoad(false);
                    model.setStraightenLines(straighten);
                    model.loadFile(QUrl::fromLocalFile(path));
                    if (straighten) {
                        lines = model.lines().size();
                        straightened = std::size_t(std::count_if(model.lines().begin(), model.lines().end(),
                                                                 [](const auto& line) { return line.straight.has_value(); }));
                    }
                });
                Timing& best = straighten ? on : off;
                if (t.wall < best.wall)
                    best = t;
            }
        }
        std::printf("24 MP photo, lettering %s: load %.3f s off, %.3f s straightened (x %.3f wall, x %.3f processor); "
                    "%zu lines, %zu straightened\n",
                    label, off.wall, on.wall, on.wall / off.wall, on.cpu / off.cpu, lines, straightened);
    }
    if (!measurePeak(turned, false, photoW, photoH, "24 MP photo, lettering turned 5°, straightened", true))
        return 1;
    if (!ocr)
        return 0;

    // 2. Posters with recognition. The first load also creates the recogniser (made on first use
    //    and reused), so it is reported apart.
    const QString poster12 = dir.filePath("poster-12mp.png");
    const QString poster24 = dir.filePath("poster-24mp.png");
    if (!writePoster(poster12, 4000, 3000) || !writePoster(poster24, 6000, 4000)) {
        std::fprintf(stderr, "load_bench: cannot write the posters\n");
        return 1;
    }
    double first = 0, best = 1e30;
    std::size_t lines = 0;
    std::string texts;
    for (int i = 0; i <= repeats; ++i) {
        Glyphwick::ScanModel model;
        QElapsedTimer timer;
        timer.start();
        model.loadFile(QUrl::fromLocalFile(poster12));
        const double s = seconds(timer);
        if (model.sourceImage().isNull()) {
            std::fprintf(stderr, "load_bench: the 12-megapixel poster did not load: %s\n",
                         model.statusText().toUtf8().constData());
            return 1;
        }
        if (i == 0) {
            first = s;
            continue;
        }
        best = std::min(best, s);
        lines = model.lines().size();
        texts.clear();
        for (const auto& line : model.lines())
            texts += (texts.empty() ? "\"" : " | \"") + line.text + "\"";
    }
    std::printf("12 MP load (4000 x 3000 PNG) with recognition: %.2f s best of %d (first, with recogniser set-up: "
                "%.2f s)\n",
                best, repeats, first);
    std::printf("  %zu lines read: %s\n", lines, texts.c_str());
    return measurePeak(poster24, true, 6000, 4000, "24 MP load (6000 x 4000 PNG) with recognition") ? 0 : 1;
}
