// The results panel with a full list: 120 results over 2 scanned lines, overlay pictures for the
// first 60 (1000 × 200 each, as a scan makes them for a line 5 times as wide as high), from a
// stand-in engine so that only the window is measured. On the platform Qt picks (offscreen when
// there is no display) with the software Qt Quick renderer. Prints:
//  1. scan end -> first frame that shows the results panel with its cards, and -> the frame
//     after the strips' pictures of the first screen have loaded;
//  2. scrolling the whole list down, one step per frame: the longest and mean frame, measured
//     from the scroll step to the frame on screen;
//  3. how many cards exist and the process's resident memory at the top, in the middle, at the
//     bottom and back at the top, after one and after three passes down the list (and after
//     each of RESULTS_BENCH_PASSES more passes, when that is set).
// Usage: results_bench [STEP_PX] (default 40). RESULTS_BENCH_NO_OVERLAYS=1: no overlay pictures.
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QDeadlineTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "event_loop.h"
#include "model/ScanModel.h"
#include "ui/ContentState.h"
#include "ui/Setup.h"

namespace {

using MatchEngine::Face;
using MatchEngine::MatchResult;

constexpr int resultCount = 120;

Glyphwick::ScanEngine standInEngine() {
    Glyphwick::ScanEngine engine;
    engine.installedFaces = [] {
        std::vector<MatchEngine::ListedFace> faces;
        for (int i = 0; i < resultCount; ++i) {
            const std::string name = "Bench Face " + std::to_string(i);
            faces.push_back({Face{"BenchFace-" + std::to_string(i), name, "Regular", name, {}, 0}});
        }
        return faces;
    };
    engine.catalogue = Glyphwick::ScanEngine::inGivenOrder;
    engine.rank = [](const auto&, const std::vector<Face>& faces, const auto&, const auto&, const auto&) {
        std::vector<MatchResult> results;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const double score = 0.95 - 0.004 * double(i);
            results.push_back(MatchResult{faces[i], score, {score, score}, 0.1 * double(i % 5), 1.0, score, 0, {}, 0, {0, 0}, {}});
        }
        return results;
    };
    engine.overlayImage = [](const MatchEngine::RefLine&, const Face&, std::int64_t height, double,
                             double, bool, bool) -> std::optional<MatchEngine::OverlayImage> {
        if (qEnvironmentVariableIsSet("RESULTS_BENCH_NO_OVERLAYS"))
            return std::nullopt;
        const std::int64_t w = height * 5;
        MatchEngine::OverlayImage image{w, height, std::vector<std::uint8_t>(std::size_t(w * height), 0)};
        for (std::int64_t y = 0; y < height; ++y)
            for (std::int64_t x = 0; x < w; ++x) {
                const bool ink = (x / 40 + y / 40) % 2 == 0;
                image.px[std::size_t(y * w + x)] = ink ? MatchEngine::overlayBoth : MatchEngine::overlayNeither;
            }
        return image;
    };
    return engine;
}

QQuickItem* findItem(QQuickItem* root, const QString& wanted) {
    QList<QQuickItem*> items{root};
    while (!items.isEmpty()) {
        QQuickItem* item = items.takeFirst();
        if (item->objectName() == wanted)
            return item;
        items << item->childItems();
    }
    return nullptr;
}

long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Cards that exist now: shown, or made ahead within the list's cache (pooled cards are hidden).
int cardCount(QQuickItem* list) {
    auto* content = list->property("contentItem").value<QQuickItem*>();
    int n = 0;
    for (QQuickItem* child : content->childItems())
        n += child->isVisible() && child->property("rank").isValid();
    return n;
}

QImage twoLinePicture() {
    QImage picture(1200, 500, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QFont font;
    font.setPixelSize(130);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 40, 1200, 180), Qt::AlignCenter, QStringLiteral("Hotel"));
    painter.drawText(QRect(0, 280, 1200, 180), Qt::AlignCenter, QStringLiteral("Paradis"));
    return picture;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Frames follow each other as soon as one is asked for, without the platform's idle wait,
    // so that a frame's time is its own work.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QGuiApplication app(argc, argv);
    const int step = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;

    QQmlApplicationEngine engine;
    Glyphwick::ScanModel model(standInEngine());
    model.setRecognizeOnLoad(false);
    auto* view = Glyphwick::Ui::setUp(engine, model);
    auto* window = view ? qobject_cast<QQuickWindow*>(engine.rootObjects().value(0)) : nullptr;
    if (!window || !runUntil([&] { return window->isExposed() && model.faceCount() > 0; }, 60)) {
        std::fprintf(stderr, "results_bench: the window did not come up\n");
        return 1;
    }
    model.setPicture(twoLinePicture(), QStringLiteral("bench.png"));
    if (model.lines().size() < 2) {
        std::fprintf(stderr, "results_bench: %zu lines found instead of 2\n", model.lines().size());
        return 1;
    }
    model.setLineText(0, QStringLiteral("Hotel"));
    model.setLineText(1, QStringLiteral("Paradis"));
    for (std::size_t i = 2; i < model.lines().size(); ++i)
        model.setLineEnabled(qsizetype(i), false);
    runUntil([] { return false; }, 1);
    std::printf("renderer: %s, platform: %s, window %dx%d\n",
                qPrintable(QQuickWindow::sceneGraphBackend().isEmpty() ? QStringLiteral("default")
                                                                        : QQuickWindow::sceneGraphBackend()),
                qPrintable(QGuiApplication::platformName()), window->width(), window->height());

    // 1. Scan end -> results on screen.
    QElapsedTimer clock;
    qint64 scanEnded = -1, panelFrame = -1, picturesFrame = -1;
    QQuickItem* list = nullptr;
    QObject::connect(&model, &Glyphwick::ScanModel::scanningChanged, [&] {
        if (!model.scanning() && scanEnded < 0)
            scanEnded = clock.nsecsElapsed();
    });
    auto firstScreenLoaded = [&] {
        int loading = 0;
        QList<QQuickItem*> items{list};
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeFirst();
            if (item->objectName() == QStringLiteral("stripPicture") && item->isVisible()) {
                loading += item->property("status").toInt() == 2; // Image.Loading
            }
            items << item->childItems();
        }
        return loading == 0; // also when no card has pictures
    };
    auto measureShow = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        if (scanEnded < 0)
            return;
        if (!list)
            list = findItem(window->contentItem(), QStringLiteral("resultList"));
        if (panelFrame < 0 && list && cardCount(list) > 0)
            panelFrame = clock.nsecsElapsed();
        if (panelFrame >= 0 && picturesFrame < 0 && firstScreenLoaded())
            picturesFrame = clock.nsecsElapsed();
    });
    clock.start();
    model.startScan();
    if (!runUntil([&] { return picturesFrame >= 0; }, 120)) {
        std::fprintf(stderr, "results_bench: the results did not show\n");
        return 1;
    }
    QObject::disconnect(measureShow);
    std::printf("results: %zu, with overlays: %lld, lines scanned: 2\n", model.results().size(),
                static_cast<long long>(model.overlays().size()));
    std::printf("scan end -> first frame with the results panel and cards: %.1f ms\n",
                (panelFrame - scanEnded) / 1e6);
    std::printf("scan end -> frame with the first screen's overlay pictures loaded: %.1f ms\n",
                (picturesFrame - scanEnded) / 1e6);
    runUntil([] { return false; }, 1);

    // 2. and 3. Scrolling, one step per frame.
    const double height = list->height();
    auto contentY = [&] { return list->property("contentY").toDouble(); };
    auto endY = [&] {
        return list->property("originY").toDouble() + list->property("contentHeight").toDouble() +
               list->property("bottomMargin").toDouble() - height;
    };
    const double topY = contentY();
    struct Sample {
        int cards;
        long kib;
    };
    auto sample = [&] { return Sample{cardCount(list), residentKiB()}; };

    qint64 stepAt = -1, longest = 0, total = 0, frames = 0, over16 = 0;
    bool framed = false;
    auto frameTimer = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        if (stepAt >= 0) {
            const qint64 took = clock.nsecsElapsed() - stepAt;
            longest = std::max(longest, took);
            total += took;
            ++frames;
            over16 += took > 16'000'000;
            stepAt = -1;
        }
        framed = true;
    });
    // One pass down the list; the middle sampled on the way. Returns the middle's sample.
    auto passDown = [&] {
        Sample middle{};
        bool sampledMiddle = false;
        list->setProperty("contentY", topY);
        runUntil([] { return false; }, 0);
        while (contentY() < endY() - 0.5) {
            framed = false;
            stepAt = clock.nsecsElapsed();
            // The list's length may change as cards are made (their heights become known).
            list->setProperty("contentY", std::min(contentY() + step, endY()));
            if (!runUntil([&] { return framed; }, 10)) {
                stepAt = -1; // nothing changed on screen
                break;
            }
            if (!sampledMiddle && contentY() >= (topY + endY()) / 2) {
                middle = sample();
                sampledMiddle = true;
            }
        }
        return middle;
    };
    const Sample top = sample();
    const Sample middle = passDown();
    const Sample bottom = sample();
    const double firstLongest = longest / 1e6, firstMean = frames ? total / 1e6 / double(frames) : 0;
    const qint64 firstFrames = frames, firstOver16 = over16;
    list->setProperty("contentY", topY);
    runUntil([] { return false; }, 1);
    const Sample backAtTop = sample();
    longest = total = frames = over16 = 0;
    passDown();
    passDown();
    const Sample bottomAgain = sample();
    const int extraPasses = qEnvironmentVariableIntValue("RESULTS_BENCH_PASSES");
    for (int i = 0; i < extraPasses; ++i) {
        passDown();
        std::printf("  after pass %d: %ld KiB\n", 4 + i, residentKiB());
    }
    QObject::disconnect(frameTimer);

    std::printf("scrolling down the whole list, %d px per frame (%lld frames):\n", step,
                static_cast<long long>(firstFrames));
    std::printf("  first pass: longest frame %.1f ms, mean %.1f ms, %lld frames over 16 ms\n", firstLongest,
                firstMean, static_cast<long long>(firstOver16));
    std::printf("  two more passes: longest frame %.1f ms, mean %.1f ms, %lld of %lld frames over 16 ms\n",
                longest / 1e6, frames ? total / 1e6 / double(frames) : 0, static_cast<long long>(over16),
                static_cast<long long>(frames));
    std::printf("cards existing / resident memory:\n");
    std::printf("  top: %d / %ld KiB; middle: %d / %ld KiB; bottom: %d / %ld KiB\n", top.cards, top.kib,
                middle.cards, middle.kib, bottom.cards, bottom.kib);
    std::printf("  back at the top: %d / %ld KiB; bottom after three passes: %d / %ld KiB\n", backAtTop.cards,
                backAtTop.kib, bottomAgain.cards, bottomAgain.kib);
    return 0;
}
