// Times a whole scan (both passes of `rank`) over the machine's font catalogue for one line of
// text, and in the same run the floor: FreeType rasterising the same glyph outlines (same faces,
// sizes and shears) into a sink that does nothing.
// Usage: rank_bench [--repeat N] [TEXT [POSTSCRIPT-NAME-OF-THE-TARGET-FACE]]
// Both first run once, untimed, over 200 faces. With --repeat, rank and floor run N times each,
// alternately, and the best times are printed (other load on the machine only ever makes a run
// slower).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <sys/resource.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/catalogue.h"
#include "engine/prepared_run.h"
#include "engine/render_internal.h"
#include "engine/refine.h"
#include "engine/score.h"

using namespace MatchEngine;

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Processor time of the whole process (all threads), which other load on the machine does not
// inflate the way it inflates wall time.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void nothing(int, int, const FT_Span*, void*) {}

// What the scan cannot avoid: open each face, check coverage, load each glyph's outline once
// per text, then shear, place and rasterise it for every shear.
void rasterFloor(const std::vector<Face>& faces, const std::string& text, const std::vector<double>& shears,
                 double size) {
    tbb::parallel_for(std::size_t{0}, faces.size(), [&](std::size_t i) {
        const auto font = Font::create(faces[i].postScriptName, size);
        if (!font || !fontCovers(*font, text))
            return;
        const auto prepared = prepareRun(*font, font->shape(text));
        if (!prepared)
            return;
        const PreparedRun& run = *prepared;
        std::vector<FT_Vector> points;
        FT_Raster_Params params{};
        params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
        params.gray_spans = nothing;
        for (double shear : shears) {
            points = run.points;
            const FT_Matrix m = shearMatrix(shear);
            const FT_Vector pen = penOrigin(size);
            for (std::size_t k = 0; k < run.glyphs.size(); ++k) {
                FT_Outline o = glyphOutline(run, k, points.data());
                if (shear != 0.0)
                    FT_Outline_Transform(&o, &m);
                FT_Outline_Translate(&o, pen.x, pen.y);
                params.source = &o;
                FT_Outline_Render(threadFreeTypeLibrary(), &o, &params);
            }
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    int repeat = 1;
    if (argc > 2 && std::string(argv[1]) == "--repeat") {
        repeat = std::max(1, std::atoi(argv[2]));
        argc -= 2;
        argv += 2;
    }
    const std::string text = argc > 1 ? argv[1] : "Glyphwick 2026";
    auto t0 = std::chrono::steady_clock::now();
    const std::vector<Face> faces = installedFaces();
    const double catalogueSeconds = seconds(t0);
    if (faces.empty()) {
        std::fprintf(stderr, "no installed faces\n");
        return 1;
    }
    // The picture's line: the text drawn in one installed face.
    std::string targetName = argc > 2 ? argv[2] : "DejaVuSans";
    auto font = Font::create(targetName, 120);
    if (!font) {
        targetName = faces.front().postScriptName;
        font = Font::create(targetName, 120);
    }
    const auto drawn = font ? renderTextMask(text, *font, 0, 120) : std::nullopt;
    if (!drawn) {
        std::fprintf(stderr, "cannot draw the target text in %s\n", targetName.c_str());
        return 1;
    }
    RefLine line;
    line.mask = *drawn;
    line.box = Rect{0, 0, double(drawn->w), double(drawn->h)};
    line.text = text;

    // Warm-up, untimed: worker threads, per-thread FreeType libraries and the first mappings of
    // font files would otherwise count against whichever of the two runs first.
    {
        const std::vector<Face> some(faces.begin(), faces.begin() + std::min<std::ptrdiff_t>(200, std::ssize(faces)));
        rank({line}, some);
        rasterFloor(some, text, {coarseShears.begin(), coarseShears.end()}, coarseSize);
    }

    std::vector<MatchResult> results;
    std::vector<Face> second;
    double rankSeconds = 1e300, rankCpu = 1e300, floorSeconds = 1e300, floorCpu = 1e300;
    for (int round = 0; round < repeat; ++round) {
        t0 = std::chrono::steady_clock::now();
        double c0 = cpuSeconds();
        results = rank({line}, faces);
        rankSeconds = std::min(rankSeconds, seconds(t0));
        rankCpu = std::min(rankCpu, cpuSeconds() - c0);

        second.clear();
        for (const auto& r : results)
            second.push_back(r.face);
        t0 = std::chrono::steady_clock::now();
        c0 = cpuSeconds();
        rasterFloor(faces, text, {coarseShears.begin(), coarseShears.end()}, coarseSize);
        rasterFloor(second, text, {fineShears.begin(), fineShears.end()}, fineSize);
        floorSeconds = std::min(floorSeconds, seconds(t0));
        floorCpu = std::min(floorCpu, cpuSeconds() - c0);
    }

    // The refine stage over the kept results, on a picture that is the line's mask in grey
    // (dark letters on white), as a scan with refined results runs it.
    GrayRaster picture{line.mask.w, line.mask.h, std::vector<std::uint8_t>(line.mask.d.size())};
    for (std::size_t i = 0; i < line.mask.d.size(); ++i)
        picture.px[i] = line.mask.d[i] ? 20 : 235;
    std::vector<MatchResult> kept(results.begin(), results.begin() + std::min<std::ptrdiff_t>(120, std::ssize(results)));
    double refineSeconds = 1e300, refineCpu = 1e300;
    for (int round = 0; round < repeat; ++round) {
        t0 = std::chrono::steady_clock::now();
        const double c0 = cpuSeconds();
        const auto refined = refine({line}, picture, kept);
        refineSeconds = std::min(refineSeconds, seconds(t0));
        refineCpu = std::min(refineCpu, cpuSeconds() - c0);
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::size_t place = 0;
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i].face.postScriptName == targetName)
            place = i + 1;
    std::printf("faces          %zu (catalogue built in %.2f s)\n", faces.size(), catalogueSeconds);
    std::printf("text           \"%s\" drawn in %s: ranked %zu of %zu results\n", text.c_str(), targetName.c_str(), place,
                results.size());
    for (std::size_t i = 0; i < std::min<std::size_t>(3, results.size()); ++i)
        std::printf("  %zu. %-40s %.4f\n", i + 1, results[i].face.postScriptName.c_str(), results[i].score);
    if (repeat > 1)
        std::printf("best of        %d runs each\n", repeat);
    std::printf("rank           %.2f s wall, %.2f s processor (both passes)\n", rankSeconds, rankCpu);
    std::printf("raster floor   %.2f s wall, %.2f s processor\n", floorSeconds, floorCpu);
    std::printf("ratio          %.2f x the floor (wall), %.2f x (processor time)\n", rankSeconds / floorSeconds,
                rankCpu / floorCpu);
    std::printf("refine         %.3f s wall, %.3f s processor (%zu results): %.1f %% of rank's processor time\n",
                refineSeconds, refineCpu, kept.size(), 100.0 * refineCpu / rankCpu);
    std::printf("peak memory    %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
