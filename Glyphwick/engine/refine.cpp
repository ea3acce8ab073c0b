#include "engine/refine.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/blur.h"
#include "engine/outlines_internal.h"
#include "engine/prepared_run.h"
#include "engine/render_internal.h"
#include "engine/straighten.h"
#include "engine/tuning.h"

namespace MatchEngine {
namespace {

// Coverage at or above the drawing's ink threshold counts as the letters' box.
constexpr double boxCoverage = inkThreshold / 255.0;
// Pixels this far from the silhouette still count: blur and anti-aliasing spread ink outwards.
constexpr std::int64_t inkReach = 2;
// The silhouette's solid ink: this share of its pixels is at most as dark (or light) as the
// letters' own colour. The silhouette also holds grown edges, softer than the letters.
constexpr double solidInkQuantile = 0.8;
// Below this grey-level difference between letters and ground there is nothing to measure.
constexpr double minContrast = 8.0;
// Drawings for the stroke measure are made at the scan's fine size.
constexpr double drawingSize = fineSize;

double quantile(std::vector<double> values, double q) {
    const auto k = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
}

// Coverage (0 to 1) of a w x h raster, `coverage(i)` at index i, summed over the box where it
// reaches boxCoverage and divided by the box's area; absent when no value reaches it.
template <class Coverage>
std::optional<double> densityInBox(std::int64_t w, std::int64_t h, const Coverage& coverage) {
    std::int64_t x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x)
            if (coverage(static_cast<std::size_t>(y * w + x)) >= boxCoverage) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return std::nullopt;
    double sum = 0;
    for (std::int64_t y = y0; y <= y1; ++y)
        for (std::int64_t x = x0; x <= x1; ++x)
            sum += coverage(static_cast<std::size_t>(y * w + x));
    return sum / static_cast<double>((x1 - x0 + 1) * (y1 - y0 + 1));
}

// densityInBox of grey levels, each v / 255 (the coverage FreeType drew), computed as it
// computes them: the box holds the levels at or above inkThreshold (v / 255 >= inkThreshold / 255
// exactly when v >= inkThreshold), found row by row from both ends; the sum adds the same values
// in the same order, leaving out the zeros (adding 0 changes no sum of coverages).
std::optional<double> greyDensityInBox(std::int64_t w, std::int64_t h, const std::uint8_t* grey) {
    static const auto levels = [] {
        std::array<double, 256> coverage{};
        for (int v = 0; v < 256; ++v)
            coverage[static_cast<std::size_t>(v)] = v / 255.0;
        return coverage;
    }();
    std::int64_t x0 = w, y0 = h, x1 = -1, y1 = -1;
#if defined(__SSE2__)
    // Sixteen pixels at a time: a byte reaches the threshold when its unsigned maximum with the
    // threshold is itself.
    const __m128i threshold = _mm_set1_epi8(static_cast<char>(inkThreshold));
    const auto reaching = [&](const std::uint8_t* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, threshold), v)));
    };
#endif
    for (std::int64_t y = 0; y < h; ++y) {
        const std::uint8_t* row = grey + y * w;
        std::int64_t first = 0;
#if defined(__SSE2__)
        for (; first + 16 <= w; first += 16)
            if (const unsigned ink = reaching(row + first)) {
                first += __builtin_ctz(ink);
                break;
            }
#endif
        while (first < w && row[first] < inkThreshold)
            ++first;
        if (first == w)
            continue;
        std::int64_t last = w - 1;
#if defined(__SSE2__)
        // Sixteen at a time from the right, short of the first.
        for (; last - 15 > first; last -= 16)
            if (const unsigned ink = reaching(row + last - 15)) {
                last = last - 15 + (31 - __builtin_clz(ink));
                break;
            }
#endif
        while (row[last] < inkThreshold)
            --last;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, y);
        y1 = y;
    }
    if (x1 < 0)
        return std::nullopt;
    // Every pixel with some coverage, row by row, left to right, in that order: zero bytes are
    // skipped sixteen at a time, the others added one by one.
    double sum = 0;
    for (std::int64_t y = y0; y <= y1; ++y) {
        const std::uint8_t* row = grey + y * w;
        std::int64_t x = x0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; x + 16 <= x1 + 1; x += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            for (auto ink = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xffffu; ink;
                 ink &= ink - 1)
                sum += levels[row[x + __builtin_ctz(ink)]];
        }
#endif
        for (; x <= x1; ++x)
            if (row[x] != 0)
                sum += levels[row[x]];
    }
    return sum / static_cast<double>((x1 - x0 + 1) * (y1 - y0 + 1));
}

// The density of a silhouette whose pixel (0, 0) lies on pixel (bx, by) of `gray`.
std::optional<double> inkDensityAt(const Mask& mask, std::int64_t bx, std::int64_t by, const GrayRaster& gray) {
    if (mask.w < 1 || mask.h < 1 || bx < 0 || by < 0 || bx + mask.w > gray.w || by + mask.h > gray.h ||
        gray.px.size() != static_cast<std::size_t>(gray.w * gray.h))
        return std::nullopt;
    // The region: the line's box grown by inkReach, clipped to the picture.
    const std::int64_t rx0 = std::max<std::int64_t>(0, bx - inkReach), ry0 = std::max<std::int64_t>(0, by - inkReach);
    const std::int64_t rx1 = std::min(gray.w, bx + mask.w + inkReach), ry1 = std::min(gray.h, by + mask.h + inkReach);
    const std::int64_t w = rx1 - rx0, h = ry1 - ry0;
    const auto at = [&](std::int64_t x, std::int64_t y) { return static_cast<std::size_t>(y * w + x); };
    const auto inMask = [&](std::int64_t x, std::int64_t y) {
        const std::int64_t mx = x + rx0 - bx, my = y + ry0 - by;
        return mx >= 0 && my >= 0 && mx < mask.w && my < mask.h && mask.d[static_cast<std::size_t>(my * mask.w + mx)];
    };
    // Pixels within inkReach of the silhouette (a square neighbourhood, rows then columns).
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(w * h), 0), near(rows.size(), 0);
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x)
            if (inMask(x, y))
                for (std::int64_t dx = std::max<std::int64_t>(0, x - inkReach); dx <= std::min(w - 1, x + inkReach); ++dx)
                    rows[at(dx, y)] = 1;
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x)
            if (rows[at(x, y)])
                for (std::int64_t dy = std::max<std::int64_t>(0, y - inkReach); dy <= std::min(h - 1, y + inkReach); ++dy)
                    near[at(x, dy)] = 1;

    std::vector<double> ink, ground;
    const auto grey = [&](std::int64_t x, std::int64_t y) {
        return static_cast<double>(gray.px[static_cast<std::size_t>((y + ry0) * gray.w + x + rx0)]);
    };
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            if (inMask(x, y))
                ink.push_back(grey(x, y));
            else if (!near[at(x, y)])
                ground.push_back(grey(x, y));
        }
    // A line packed so tightly that no ground is left beyond the reach: its nearest ground is
    // whatever is outside the silhouette.
    if (ground.empty())
        for (std::int64_t y = 0; y < h; ++y)
            for (std::int64_t x = 0; x < w; ++x)
                if (!inMask(x, y))
                    ground.push_back(grey(x, y));
    if (ink.empty() || ground.empty())
        return std::nullopt;
    const double background = quantile(ground, 0.5);
    const double sign = quantile(ink, 0.5) >= background ? 1.0 : -1.0;
    for (double& v : ink)
        v = sign * (v - background);
    const double contrast = quantile(ink, solidInkQuantile);
    if (contrast < minContrast)
        return std::nullopt;

    std::vector<double> coverage(static_cast<std::size_t>(w * h), 0.0);
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x)
            if (near[at(x, y)])
                coverage[at(x, y)] = std::clamp(sign * (grey(x, y) - background) / contrast, 0.0, 1.0);
    return densityInBox(w, h, [&](std::size_t i) { return coverage[i]; });
}

} // namespace

std::optional<double> pictureInkDensity(const RefLine& line, const GrayRaster& gray) {
    if (line.straight) {
        // A straightened line is measured on its level silhouette, over the grey levels
        // resampled under it (with room for the reach around it).
        const Mask& level = line.straight->mask;
        const std::int64_t room = inkReach + 1;
        const auto grey = straightGray(*line.straight, gray, -room, -room, level.w + 2 * room, level.h + 2 * room);
        if (!grey)
            return std::nullopt;
        return inkDensityAt(level, room, room, *grey);
    }
    return inkDensityAt(line.mask, static_cast<std::int64_t>(std::llround(line.box.x)),
                        static_cast<std::int64_t>(std::llround(line.box.y)), gray);
}

namespace {

// A drawing's grey levels measured as a blurred picture's: blurred by `sigma` (its pixels), then
// each level taken relative to the drawing's solid ink (the solidInkQuantile of the levels where
// the blurred drawing covers half a pixel or more, as the picture's silhouette holds its letters),
// and densityInBox of that coverage. Absent when nothing is left covering half a pixel.
std::optional<double> blurredDensity(std::int64_t w, std::int64_t h, const std::uint8_t* grey, double sigma) {
    // Room for the blur's spread either side: the blurred ink reaches beyond the drawn window.
    const auto room = static_cast<std::int64_t>(std::ceil(3.0 * sigma)) + 1;
    const std::int64_t bw = w + 2 * room, bh = h + 2 * room;
    std::vector<std::uint8_t> blurred(static_cast<std::size_t>(bw * bh), 0);
    for (std::int64_t y = 0; y < h; ++y)
        std::copy_n(grey + y * w, w, blurred.begin() + (y + room) * bw + room);
    gaussianBlur(blurred.data(), bw, bh, sigma);
    std::vector<double> solid;
    for (const std::uint8_t v : blurred)
        if (v >= 128)
            solid.push_back(v / 255.0);
    if (solid.empty())
        return std::nullopt;
    const double contrast = quantile(std::move(solid), solidInkQuantile);
    return densityInBox(bw, bh, [&](std::size_t i) { return std::min(1.0, blurred[i] / 255.0 / contrast); });
}

// The density of a text's drawing from its outlines (drawingInkDensity's, once shaped and loaded).
std::optional<double> runInkDensity(const PreparedRun& run, double shear, double size, double tracking, double blur,
                                    double lineHeight) {
    // Only the window the outlines touch is drawn: the canvas beyond it is 0, outside the box
    // and adding nothing to the sum, so the measure is the whole canvas's.
    thread_local RenderScratch scratch;
    const auto window = drawWindow(run, shear, size, scratch, tracking == 0.0 ? 0 : trackingStep(tracking, size));
    if (!window)
        return std::nullopt;
    if (blur > 0 && lineHeight > 0) {
        // The picture's blur at the drawing's scale: the drawing's ink rows against the line's.
        std::int64_t top = window->h, bottom = -1;
        for (std::int64_t y = 0; y < window->h; ++y) {
            const std::uint8_t* row = scratch.window.data() + y * window->w;
            if (std::any_of(row, row + window->w, [](std::uint8_t v) { return v >= inkThreshold; })) {
                top = std::min(top, y);
                bottom = y;
            }
        }
        if (bottom < 0)
            return std::nullopt;
        const double sigma = blur * static_cast<double>(bottom - top + 1) / lineHeight;
        return blurredDensity(window->w, window->h, scratch.window.data(), sigma);
    }
    return greyDensityInBox(window->w, window->h, scratch.window.data());
}

} // namespace

std::optional<double> drawingInkDensity(const std::string& text, const Font& font, double shear, double size,
                                        double tracking, double blur, double lineHeight) {
    if (text.empty())
        return std::nullopt;
    const auto run = prepareRun(font, font.shape(text));
    if (!run)
        return std::nullopt; // a glyph FreeType cannot load: no measure rather than part of one
    return runInkDensity(*run, shear, size, tracking, blur, lineHeight);
}

std::optional<std::optional<double>> DensityMemo::find(const std::string& key) const {
    const std::lock_guard lock(mutex_);
    const auto known = densities_.find(key);
    if (known == densities_.end())
        return std::nullopt;
    return known->second;
}

void DensityMemo::add(const std::string& key, std::optional<double> density) {
    const std::lock_guard lock(mutex_);
    densities_.emplace(key, density);
}

namespace {

// What a drawing's density depends on: the face, the line's text (the form drawn follows from
// it and the face), the shear, the spacing and the blur it is measured under, if any (exact
// bits: equal keys draw the same pixels).
std::string densityKey(const std::string& face, const std::string& text, double shear, double tracking,
                       double blur) {
    std::string key = face;
    key += '\0';
    key += text;
    key += '\0';
    key.append(reinterpret_cast<const char*>(&shear), sizeof shear);
    key.append(reinterpret_cast<const char*>(&tracking), sizeof tracking);
    if (blur > 0)
        key.append(reinterpret_cast<const char*>(&blur), sizeof blur);
    return key;
}

} // namespace

std::vector<MatchResult> refine(const std::vector<RefLine>& lines, const GrayRaster& gray,
                                std::vector<MatchResult> results, const RefineWeights& weights, DensityMemo* memo,
                                const OutlineMemo* outlines) {
    // The lines rank compares, each with its text forms and the picture's density (once).
    // A blurred line (with blurredStrokes) also carries its blur and the height of its compared
    // silhouette, under which its drawings are measured.
    struct Line {
        std::string text;
        std::vector<std::string> texts;
        std::optional<double> density;
        double blur = 0;
        double height = 0;
    };
    std::vector<Line> compared;
    for (const RefLine& line : lines)
        if (line.enabled && !line.text.empty()) {
            const bool blurred = weights.blurredStrokes && line.blur >= blurredSpread;
            compared.push_back({line.text, textVariants(line.text), pictureInkDensity(line, gray),
                                blurred ? line.blur : 0.0, blurred ? static_cast<double>(line.compared().h) : 0.0});
        }
    const bool measurable = std::any_of(compared.begin(), compared.end(), [](const Line& l) { return l.density; });

    tbb::parallel_for(std::size_t{0}, results.size(), [&](std::size_t i) {
        MatchResult& r = results[i];
        // The face is opened only when a line's drawing is not in the memo.
        std::optional<std::optional<Font>> font;
        const auto draw = [&](const Line& line, double tracking) -> std::optional<double> {
            // The outlines the second pass loaded draw what the face, opened, would.
            if (outlines)
                if (const auto run = outlines->impl().find(r.id(), line.text))
                    return *run ? runInkDensity(**run, r.shear, drawingSize, tracking, line.blur, line.height)
                                : std::nullopt;
            if (!font)
                font = Font::create(r.face.postScriptName, drawingSize);
            if (!*font)
                return std::nullopt;
            // The first form of the text the face can draw, as the scan would.
            const auto text = std::find_if(line.texts.begin(), line.texts.end(),
                                           [&](const std::string& t) { return fontCovers(**font, t); });
            if (text == line.texts.end())
                return std::nullopt;
            return drawingInkDensity(*text, **font, r.shear, drawingSize, tracking, line.blur, line.height);
        };
        double logSum = 0;
        int measured = 0;
        for (std::size_t l = 0; measurable && l < compared.size(); ++l) {
            const Line& line = compared[l];
            if (!line.density || *line.density <= 0)
                continue;
            // Drawn with the letter-spacing the scan found for the line.
            const double tracking = l < r.lineTracking.size() ? r.lineTracking[l] : 0.0;
            std::optional<double> density;
            if (memo) {
                const std::string key = densityKey(r.id(), line.text, r.shear, tracking, line.blur);
                if (const auto known = memo->find(key)) {
                    density = *known;
                } else {
                    density = draw(line, tracking);
                    memo->add(key, density);
                }
            } else {
                density = draw(line, tracking);
            }
            if (!density || *density <= 0)
                continue;
            logSum += std::log(*density / *line.density);
            ++measured;
        }
        r.weightRatio = measured ? std::exp(logSum / measured) : 0.0;
        double penalty = weights.slant * std::fabs(r.shear);
        if (r.widthRatio > 0)
            penalty += weights.width * std::fabs(std::log(r.widthRatio));
        if (measured)
            penalty += weights.stroke * std::fabs(std::log(r.weightRatio));
        r.likeness = std::clamp(r.score - penalty, 0.0, std::max(0.0, r.score));
    });
    std::stable_sort(results.begin(), results.end(),
                     [](const MatchResult& a, const MatchResult& b) { return a.likeness > b.likeness; });
    return results;
}

} // namespace MatchEngine
