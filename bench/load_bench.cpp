// Picture intake as the window does it, through ScanModel::loadFile: decoding, grey raster,
// binarisation, segmentation and text recognition of every line.
//  1. the time of a load of a 12-megapixel poster (best of REPEATS);
//  2. the peak memory of a load of a 24-megapixel poster, above what the process held before,
//     as a multiple of its grey raster (one byte per pixel).
// The posters are PNG files of dark lines of text on a light ground, drawn by Qt and written to
// a temporary folder before anything is measured.
// Usage: load_bench [REPEATS]   (default 3). Run it with OMP_THREAD_LIMIT=1, as the launchers do.
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "model/ScanModel.h"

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

// A poster w x h of several lines of text, each about a tenth of the height.
bool writePoster(const QString& path, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return false;
    image.fill(QColor(245, 242, 235));
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(h / 12);
    p.setFont(font);
    p.setPen(QColor(20, 20, 30));
    const char* const texts[] = {"Grand Opening", "Fresh Bread Daily", "Open 7 Days 8-20", "Quality Since 1984",
                                 "Welcome Friends"};
    int y = h / 6;
    for (const char* text : texts) {
        p.drawText(w / 12, y, QString::fromLatin1(text));
        y += h / 6;
    }
    p.end();
    return image.save(path, "PNG");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
    if (repeats <= 0) {
        std::fprintf(stderr, "usage: load_bench [REPEATS]\n");
        return 2;
    }
    if (!std::getenv("OMP_THREAD_LIMIT"))
        std::fprintf(stderr, "load_bench: OMP_THREAD_LIMIT is not set; recognition will be slower than in the app\n");

    QTemporaryDir dir;
    const QString poster12 = dir.filePath("poster-12mp.png");
    const QString poster24 = dir.filePath("poster-24mp.png");
    if (!dir.isValid() || !writePoster(poster12, 4000, 3000) || !writePoster(poster24, 6000, 4000)) {
        std::fprintf(stderr, "load_bench: cannot write the posters\n");
        return 1;
    }

    // 1. Time of a 12-megapixel load, recognition included. The first load also creates the
    //    recogniser (it is made on first use and reused), so it is reported apart.
    double first = 0, best = 1e30;
    std::size_t lines = 0;
    std::string texts;
    for (int i = 0; i <= repeats; ++i) {
        Glyphwick::ScanModel model;
        QElapsedTimer timer;
        timer.start();
        model.loadFile(QUrl::fromLocalFile(poster12));
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (model.cg().isNull()) {
            std::fprintf(stderr, "load_bench: the 12-megapixel poster did not load: %s\n",
                         model.statusText().toUtf8().constData());
            return 1;
        }
        if (i == 0) {
            first = seconds;
            continue;
        }
        best = std::min(best, seconds);
        lines = model.lines().size();
        texts.clear();
        for (const auto& line : model.lines())
            texts += (texts.empty() ? "\"" : " | \"") + line.text + "\"";
    }
    std::printf("12 MP load (4000 x 3000 PNG): %.2f s best of %d (first, with recogniser set-up: %.2f s)\n", best,
                repeats, first);
    std::printf("  %zu lines read: %s\n", lines, texts.c_str());

    // 2. Peak memory of a 24-megapixel load, above the process's size just before it.
    {
        Glyphwick::ScanModel model;
        const bool reset = resetPeak();
        const long before = statusKiB("VmRSS");
        QElapsedTimer timer;
        timer.start();
        model.loadFile(QUrl::fromLocalFile(poster24));
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const long peak = statusKiB("VmHWM");
        if (model.cg().isNull()) {
            std::fprintf(stderr, "load_bench: the 24-megapixel poster did not load: %s\n",
                         model.statusText().toUtf8().constData());
            return 1;
        }
        const double rasterMiB = 6000.0 * 4000.0 / (1024.0 * 1024.0);
        const double extraMiB = double(peak - before) / 1024.0;
        std::printf("24 MP load (6000 x 4000 PNG): %.2f s, %zu lines\n", seconds, model.lines().size());
        if (!reset || before < 0 || peak < 0)
            std::printf("  peak memory: not measurable here (/proc/self/clear_refs or VmHWM unavailable)\n");
        else
            std::printf("  peak memory %.1f MiB above the %.1f MiB before = %.2f x the grey raster (%.1f MiB)\n",
                        extraMiB, double(before) / 1024.0, extraMiB / rasterMiB, rasterMiB);
    }
    return 0;
}
