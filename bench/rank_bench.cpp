// Times a whole scan over the machine's font catalogue for one line of text, as the status line
// counts it (both passes of `rank`, the kept 120 groups refined and grouped by same shapes as the
// scan model keeps them, the overlays of the first 60 groups' leads), and in the same run the floor: FreeType rasterising the same glyph outlines (same faces,
// sizes and shears) into a sink that does nothing.
// Usage: rank_bench [--repeat N] [--stages plain|window] [--fonts DIR ...] [--only scan|floor] [TEXT [POSTSCRIPT-NAME-OF-THE-TARGET-FACE]]
// --stages window ranks with the stages a new scan in the window runs beyond the plain comparison
// (the floor stays the plain drawings': what any scan of these faces must rasterise).
// --fonts adds font folders to the catalogue as the window's "Font folders…" does (read through
// the same cache, $XDG_CACHE_HOME/quorGlyphwick/font-folders). Both first run once, untimed, over
// 200 faces. With --repeat, scan and floor run N times each, alternately, and the best times are
// printed (other load on the machine only ever makes a run slower). --only runs one of the two
// alone, N times after one untimed scan, for a profiler.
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
#include <fstream>
#include <string>

#include "engine/catalogue.h"
#include "engine/font_folders.h"
#include "engine/overlay.h"
#include "engine/prepared_run.h"
#include "engine/render_internal.h"
#include "engine/refine.h"
#include "engine/same_shapes.h"
#include "engine/score.h"
#include "model/ResultGroups.h"
#include "model/ScanModel.h"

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

// The resident memory now, in MiB (ru_maxrss is the peak).
double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Where the window keeps what it read of its font folders.
std::string fontFolderCache() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const std::string base = cache && *cache ? cache : std::string(home ? home : "/tmp") + "/.cache";
    return base + "/quorGlyphwick/font-folders";
}

struct WholeScan {
    std::vector<MatchResult> ranked; // rank's whole list: the faces its second pass drew
    std::vector<MatchResult> kept;   // the kept groups, refined and grouped
    double rankSeconds = 0, refineSeconds = 0, groupSeconds = 0, overlaySeconds = 0;
    double seconds() const { return rankSeconds + refineSeconds + groupSeconds + overlaySeconds; }
};

// What a scan does from the start to its end message, as the scan model does it: rank, keep the
// first 120 groups (refined, then grouped by same shapes), draw the overlays of the first 60
// groups' leads in parallel.
WholeScan wholeScan(const RefLine& line, const GrayRaster& picture, const std::vector<Face>& faces,
                    const RankOptions& options) {
    WholeScan scan;
    const std::vector<RefLine> lines{line};
    // As the scan model does: the second pass hands its outlines on to the refine stage and the
    // groups.
    OutlineMemo outlines;
    RankOptions handingOn = options;
    handingOn.outlines = &outlines;
    auto t0 = std::chrono::steady_clock::now();
    scan.ranked = rank(lines, faces, {}, {}, handingOn);
    scan.rankSeconds = seconds(t0);
    const auto timed = [](double& total, auto stage) {
        return [&total, stage](Glyphwick::ResultList results) {
            const auto start = std::chrono::steady_clock::now();
            auto out = stage(std::move(results));
            total += seconds(start);
            return out;
        };
    };
    ShapeMemo drawn;
    scan.kept = Glyphwick::keepGroups(
        scan.ranked, Glyphwick::ScanModel::keptResults,
        timed(scan.refineSeconds, [&](auto results) { return refine(lines, picture, std::move(results), {}, nullptr, &outlines); }),
        timed(scan.groupSeconds, [&](auto results) { return groupSameShapes(lines, std::move(results), {}, &drawn, &outlines); }));
    t0 = std::chrono::steady_clock::now();
    auto leads = Glyphwick::groupLeads(scan.kept);
    leads.resize(std::min(Glyphwick::ScanModel::resultsWithOverlays, leads.size()));
    std::vector<std::optional<OverlayImage>> overlays(leads.size());
    tbb::parallel_for(std::size_t{0}, leads.size(), [&](std::size_t i) {
        const auto& r = scan.kept[leads[i]];
        overlays[i] = overlayImage(line, r.face, overlayHeight, r.shear);
    });
    scan.overlaySeconds = seconds(t0);
    return scan;
}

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
    bool windowStages = false;
    std::string only; // --only scan|floor: run that part alone (for a profiler), no ratio
    std::vector<std::string> folders;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--stages" && i + 1 < argc)
            windowStages = std::string(argv[++i]) == "window";
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (arg == "--fonts" && i + 1 < argc)
            folders.emplace_back(argv[++i]);
        else
            positional.push_back(arg);
    }
    const std::string text = positional.size() > 0 ? positional[0] : "Glyphwick 2026";
    // The plain comparison, or the stages a new scan in the window runs beyond it (the line here
    // comes from no picture, so it is drawn at the scan's size, as the window draws such lines).
    RankOptions options;
    if (windowStages) {
        options.spacing = options.hinted = options.keystoneSearch = options.unkerned = options.blurred = true;
        options.keystoneFit = options.keystoneRefit = options.fitChoosesFaces = options.climbSlants = true;
        options.blurredStraightened = options.misreads = options.misreadEnds = options.lettersApart = true;
    }
    const double baseMiB = residentMiB();
    auto t0 = std::chrono::steady_clock::now();
    const std::vector<ListedFace> installed = listInstalledFaces();
    const double listSeconds = seconds(t0);
    std::vector<FolderScan> scans;
    for (const auto& folder : folders) {
        scans.push_back(scanFontFolder(folder, fontFolderCache()));
        if (scans.back().problem != FolderProblem::none) {
            std::fprintf(stderr, "cannot read the font folder %s\n", folder.c_str());
            return 1;
        }
    }
    const double folderSeconds = seconds(t0) - listSeconds;
    std::vector<std::span<const ListedFace>> sources{installed};
    for (const auto& scan : scans)
        sources.emplace_back(scan.faces);
    const std::vector<Face> faces = catalogueOf(sources);
    const double catalogueSeconds = seconds(t0);
    const double catalogueMiB = residentMiB() - baseMiB;
    if (faces.empty()) {
        std::fprintf(stderr, "no installed faces\n");
        return 1;
    }
    // The picture's line: the text drawn in one installed face.
    std::string targetName = positional.size() > 1 ? positional[1] : "DejaVuSans";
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

    // The picture the refine stage reads: the line's mask in grey (dark letters on white).
    GrayRaster picture{line.mask.w, line.mask.h, std::vector<std::uint8_t>(line.mask.d.size())};
    for (std::size_t i = 0; i < line.mask.d.size(); ++i)
        picture.px[i] = line.mask.d[i] ? 20 : 235;

    std::vector<MatchResult> results;
    std::vector<Face> second;
    WholeScan best;
    double scanCpu = 1e300, floorSeconds = 1e300, floorCpu = 1e300;
    best.rankSeconds = best.refineSeconds = best.groupSeconds = best.overlaySeconds = 1e100;
    if (!only.empty()) {
        // One part alone, `repeat` times, for a profiler: the scan, or the floor of the faces the
        // first scan's second pass drew.
        WholeScan scan = wholeScan(line, picture, faces, options);
        for (const auto& r : scan.ranked)
            second.push_back(r.face);
        t0 = std::chrono::steady_clock::now();
        for (int round = 0; round < repeat; ++round) {
            if (only == "scan") {
                scan = wholeScan(line, picture, faces, options);
            } else {
                const auto c0 = std::chrono::steady_clock::now();
                rasterFloor(faces, text, {coarseShears.begin(), coarseShears.end()}, coarseSize);
                const double coarse = seconds(c0);
                rasterFloor(second, text, {fineShears.begin(), fineShears.end()}, fineSize);
                std::printf("floor          coarse %.3f s, fine %.3f s\n", coarse, seconds(c0) - coarse);
            }
        }
        std::printf("%s alone  %.3f s wall a run (%d runs)\n", only.c_str(), seconds(t0) / repeat, repeat);
        return 0;
    }
    for (int round = 0; round < repeat; ++round) {
        t0 = std::chrono::steady_clock::now();
        double c0 = cpuSeconds();
        WholeScan scan = wholeScan(line, picture, faces, options);
        scanCpu = std::min(scanCpu, cpuSeconds() - c0);
        results = scan.ranked;
        if (scan.seconds() < best.seconds())
            best = std::move(scan);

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

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::size_t place = 0;
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i].face.postScriptName == targetName)
            place = i + 1;
    std::size_t fromFolders = 0;
    for (const auto& f : faces)
        fromFolders += f.installed ? 0 : 1;
    std::printf("faces          %zu (%zu installed, %zu from font folders)\n", faces.size(), faces.size() - fromFolders,
                fromFolders);
    std::printf("catalogue      built in %.2f s (installed listed %.2f s, folders read %.2f s, ordered %.2f s), %.1f MiB\n",
                catalogueSeconds, listSeconds, folderSeconds, catalogueSeconds - listSeconds - folderSeconds,
                catalogueMiB);
    std::printf("stages         %s\n", windowStages ? "the window's (spacing search, hinted, keystone search, fit, "
                                                        "refit and the fit's choice, unkerned, blurred (straightened too), slant "
                                                        "climb, misread lines, letters apart)"
                                                      : "the plain comparison");
    std::printf("text           \"%s\" drawn in %s: ranked %zu of %zu results\n", text.c_str(), targetName.c_str(), place,
                results.size());
    for (std::size_t i = 0; i < std::min<std::size_t>(3, results.size()); ++i)
        std::printf("  %zu. %-40s %.4f\n", i + 1, results[i].face.postScriptName.c_str(), results[i].score);
    if (repeat > 1)
        std::printf("best of        %d runs each\n", repeat);
    std::printf("whole scan     %.2f s wall (rank %.2f s, refine %.3f s, same shapes %.3f s, 60 overlays %.3f s), "
                "%.2f s processor\n",
                best.seconds(), best.rankSeconds, best.refineSeconds, best.groupSeconds, best.overlaySeconds, scanCpu);
    std::printf("kept           %zu results in %zu groups\n", best.kept.size(), Glyphwick::groupLeads(best.kept).size());
    std::printf("raster floor   %.2f s wall, %.2f s processor\n", floorSeconds, floorCpu);
    std::printf("ratio          whole scan %.2f x the floor (wall), %.2f x (processor); rank alone %.2f x (wall)\n",
                best.seconds() / floorSeconds, scanCpu / floorCpu, best.rankSeconds / floorSeconds);
    std::printf("peak memory    %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
