#include "engine/straighten.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/segment.h"

namespace MatchEngine {
namespace {

constexpr double degree = std::numbers::pi / 180.0;

// ---- peaked profiles ----

// A point of ink in continuous picture or mask coordinates.
struct Pt {
    double x;
    double y;
};

// Sum of the squared bin counts of the values v, each split linearly between the two bins it
// straddles (bins `bin` wide from `base`), so that the sum changes smoothly with the values.
class Profile {
public:
    Profile(double base, double bin, std::size_t bins) : base_(base), bin_(bin), counts_(bins + 2, 0.0) {}
    void clear() { std::fill(counts_.begin(), counts_.end(), 0.0); }
    void add(double v) {
        const double at = std::clamp((v - base_) / bin_, 0.0, double(counts_.size() - 2));
        const double left = std::floor(at);
        const auto i = std::size_t(left);
        counts_[i] += 1 - (at - left);
        counts_[i + 1] += at - left;
    }
    double peakedness() const {
        double sum = 0;
        for (const double c : counts_)
            sum += c * c;
        return sum;
    }
    // The value at the middle of the fullest bin.
    double mode() const {
        const auto i = std::size_t(std::max_element(counts_.begin(), counts_.end()) - counts_.begin());
        return base_ + double(i) * bin_;
    }

private:
    double base_;
    double bin_;
    std::vector<double> counts_;
};

// The most peaked profile of the values y - slope * (x - xc) over the slopes centre + k * range
// / steps, k = -steps ... steps; ties keep the slope closest to level. Returns the slope and the
// profile's mode there.
struct PeakSearch {
    double slope = 0;
    double mode = 0;
    double peakedness = 0;
};
PeakSearch mostPeaked(const std::vector<Pt>& pts, double xc, double centre, double range, int steps, double bin) {
    double yMin = pts.front().y, yMax = yMin, reach = 0;
    for (const Pt& p : pts) {
        yMin = std::min(yMin, p.y);
        yMax = std::max(yMax, p.y);
        reach = std::max(reach, std::abs(p.x - xc));
    }
    const double most = (std::abs(centre) + range) * reach;
    const double base = yMin - most - bin;
    Profile profile(base, bin, std::size_t(std::ceil((yMax - yMin + 2 * most) / bin)) + 2);
    PeakSearch best;
    best.peakedness = -1;
    for (int k = -steps; k <= steps; ++k) {
        const double slope = steps == 0 ? centre : centre + range * double(k) / double(steps);
        profile.clear();
        for (const Pt& p : pts)
            profile.add(p.y - slope * (p.x - xc));
        const double peak = profile.peakedness();
        if (peak > best.peakedness * (1 + 1e-9) ||
            (peak >= best.peakedness * (1 - 1e-9) && std::abs(slope) < std::abs(best.slope))) {
            best.peakedness = peak;
            best.slope = slope;
            best.mode = profile.mode();
        }
    }
    return best;
}

// ---- a line's top and bottom ----

// A straight line y = at + slope * (x - xc) fitted to part of the points.
struct EdgeFit {
    double slope = 0;
    double at = 0;
    std::size_t support = 0; // points within the tolerance of the line
    double spread = 0;       // horizontal extent of those points
    double peakedness = 0;   // of the points' profile along the line
};

// The line of the given slope most of the points lie on: the peak of their profile along it,
// moved to the middle of the points within a bin of the peak.
EdgeFit lineAlong(const std::vector<Pt>& pts, double xc, double slope, double bin) {
    const PeakSearch peak = mostPeaked(pts, xc, slope, 0, 0, bin);
    EdgeFit fit{slope, peak.mode, 0, 0, peak.peakedness};
    double sum = 0, n = 0;
    for (const Pt& p : pts) {
        const double y = p.y - slope * (p.x - xc);
        if (std::abs(y - peak.mode) <= bin) {
            sum += y;
            n += 1;
        }
    }
    if (n > 0)
        fit.at = sum / n;
    // Support counts the points within a pixel and a half of the line (more for larger bins),
    // however fine the bins: finer bins place a line, they do not make its letters more regular.
    const double tolerance = 1.5 * std::max(bin, 1.0) + 0.5;
    double lo = 1e300, hi = -1e300;
    for (const Pt& p : pts)
        if (std::abs(p.y - (fit.at + slope * (p.x - xc))) <= tolerance) {
            ++fit.support;
            lo = std::min(lo, p.x);
            hi = std::max(hi, p.x);
        }
    fit.spread = std::max(0.0, hi - lo);
    return fit;
}

// The line most of the points lie on: the slope whose profile is most peaked, searched in steps
// that move the line's ends by a bin and then by an eighth of one. Not a least-squares fit: the
// overshoot of round letters and the ends of descenders would pull it, where the profile's peak
// follows the flat-bottomed (or flat-topped) majority.
EdgeFit fitEdge(const std::vector<Pt>& pts, double xc, double maxSlope, double bin) {
    double reach = 1;
    for (const Pt& p : pts)
        reach = std::max(reach, std::abs(p.x - xc));
    const double step = bin / reach;
    const int steps = std::clamp(int(std::ceil(maxSlope / step)), 1, 4096);
    const PeakSearch coarse = mostPeaked(pts, xc, 0, maxSlope, steps, bin);
    return lineAlong(pts, xc, mostPeaked(pts, xc, coarse.slope, step, 8, bin).slope, bin);
}

// The fit moved to the least-squares line of the points within `tolerance` of it (twice, each
// time about the line found before): the points' edges read to a fraction of a pixel place the
// line more closely than the peak of their profile, a bin wide, does. With `keepSlope`, only its
// height moves. Support, spread and peakedness stay the robust fit's.
EdgeFit leastSquares(const std::vector<Pt>& pts, double xc, EdgeFit fit, double tolerance, bool keepSlope) {
    const EdgeFit robust = fit;
    double reach = 0;
    for (const Pt& p : pts)
        reach = std::max(reach, std::abs(p.x - xc));
    for (int pass = 0; pass < 2; ++pass) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const Pt& p : pts) {
            const double x = p.x - xc;
            if (std::abs(p.y - (fit.at + fit.slope * x)) > tolerance)
                continue;
            n += 1;
            sx += x;
            sy += p.y;
            sxx += x * x;
            sxy += x * p.y;
        }
        if (n < 8)
            break;
        if (!keepSlope) {
            const double den = n * sxx - sx * sx;
            if (den <= 0)
                break;
            fit.slope = (n * sxy - sx * sy) / den;
        }
        fit.at = (sy - fit.slope * sx) / n;
    }
    // A refinement places the robust line within its bin; a line that left it anywhere along the
    // points (irregular edges, a sketched or distressed face, pulling it one way) is no closer
    // fit of the same line: the robust one stands.
    if (std::abs(fit.at - robust.at) + std::abs(fit.slope - robust.slope) * reach > tolerance)
        return robust;
    return fit;
}

// The highest and lowest ink of every sampled column of the mask, as the top edge of the
// topmost pixel and the bottom edge of the lowest one (continuous mask coordinates). `columns`
// receives each kept point's column of the mask.
struct ColumnExtremes {
    std::vector<Pt> tops, bottoms;
    std::vector<std::int64_t> columns;
};
ColumnExtremes columnExtremes(const Mask& mask) {
    const std::int64_t every = std::max<std::int64_t>(1, mask.w / 2048);
    const std::int64_t columns = (mask.w + every - 1) / every;
    std::vector<std::int64_t> top(std::size_t(columns), -1), bottom(std::size_t(columns), -1);
    for (std::int64_t y = 0; y < mask.h; ++y) {
        const std::uint8_t* row = mask.d.data() + y * mask.w;
        for (std::int64_t c = 0; c < columns; ++c)
            if (row[c * every]) {
                if (top[std::size_t(c)] < 0)
                    top[std::size_t(c)] = y;
                bottom[std::size_t(c)] = y;
            }
    }
    ColumnExtremes out;
    for (std::int64_t c = 0; c < columns; ++c)
        if (top[std::size_t(c)] >= 0) {
            const double x = double(c * every) + 0.5;
            out.tops.push_back({x, double(top[std::size_t(c)])});
            out.bottoms.push_back({x, double(bottom[std::size_t(c)] + 1)});
            out.columns.push_back(c * every);
        }
    return out;
}

// How much of a pixel the line's ink covers, read from the picture's grey levels: 0 at the
// ground's level, 1 at the ink's, each the typical grey of the line's box off and on its
// silhouette. A silhouette keeps only where an edge crosses a pixel's threshold, so its top and
// bottom move in whole pixels; the grey levels place an edge within its pixel.
class Coverage {
public:
    static std::optional<Coverage> of(const RefLine& line, const GrayRaster& gray) {
        const Mask& mask = line.mask;
        const auto x0 = std::int64_t(std::lround(line.box.x)), y0 = std::int64_t(std::lround(line.box.y));
        if (gray.px.size() != std::size_t(gray.w * gray.h) || x0 < 0 || y0 < 0 || x0 + mask.w > gray.w ||
            y0 + mask.h > gray.h)
            return std::nullopt;
        // Every pixel of a small box, a thinned sample of a large one: levels need no more.
        const std::int64_t every = std::max<std::int64_t>(1, std::int64_t(std::sqrt(double(mask.w * mask.h) / 65536.0)));
        std::vector<std::uint8_t> on, off;
        for (std::int64_t y = 0; y < mask.h; y += every)
            for (std::int64_t x = 0; x < mask.w; x += every)
                (mask.d[std::size_t(y * mask.w + x)] ? on : off)
                    .push_back(gray.px[std::size_t((y0 + y) * gray.w + x0 + x)]);
        if (on.size() < 16 || off.size() < 16)
            return std::nullopt;
        const auto quantile = [](std::vector<std::uint8_t>& v, double q) {
            const auto at = v.begin() + std::ptrdiff_t(q * double(v.size() - 1));
            std::nth_element(v.begin(), at, v.end());
            return double(*at);
        };
        const double ground = quantile(off, 0.5);
        // Ink darker or lighter than its ground, whichever the silhouette's median says; its level
        // is that of the fullest tenth of the silhouette (the rest are edges partly covered).
        const double middle = quantile(on, 0.5);
        const double ink = quantile(on, middle < ground ? 0.1 : 0.9);
        // Too little contrast to read a fraction of a pixel from.
        if (std::abs(ink - ground) < 24)
            return std::nullopt;
        return Coverage(gray, x0, y0, ground, ink);
    }

    // Coverage of the pixel (x, y) of the line's box; 0 outside the picture.
    double at(std::int64_t x, std::int64_t y) const {
        const std::int64_t px = x0_ + x, py = y0_ + y;
        if (px < 0 || py < 0 || px >= gray_->w || py >= gray_->h)
            return 0;
        return std::clamp((double(gray_->px[std::size_t(py * gray_->w + px)]) - ground_) / (ink_ - ground_), 0.0, 1.0);
    }

    // Where the ink of column x begins going down from the silhouette's top pixel `row` (step
    // 1), or going up from its bottom pixel (step -1): a row edge in the box's coordinates, to a
    // fraction of a pixel. The ink partly covering the pixels outside the silhouette and those
    // inside it before the first full one adds up to the distance the edge lies from that full
    // pixel (exact for an anti-aliased or blurred step); a stroke with no full pixel near its edge
    // is placed from its fullest pixel (below). Absent when neither applies.
    std::optional<double> edge(std::int64_t x, std::int64_t row, int step) const {
        constexpr int reach = 3;
        double outside = 0;
        for (int k = reach; k >= 1; --k)
            outside += at(x, row - step * k);
        std::array<double, reach> inside{};
        for (int k = 0; k < reach; ++k)
            inside[std::size_t(k)] = at(x, row + step * k);
        double partial = outside;
        for (int k = 0; k < reach; ++k) {
            if (inside[std::size_t(k)] >= fullCoverage) {
                // The full pixel's near side, less the partial ink before it.
                const double side = step > 0 ? double(row + k) : double(row - k + 1);
                return side - step * partial;
            }
            partial += inside[std::size_t(k)];
        }
        // No full pixel near the edge: a thin or blurred stroke. Its ink adds up to its width
        // however it is spread, so the edge lies half the fullest pixel's coverage, and the
        // coverage before it, from that pixel's centre.
        double sum = outside, before = 0, peak = 0;
        int fullest = -1;
        for (int k = 0; k < reach; ++k) {
            const double c = inside[std::size_t(k)];
            if (c > peak) {
                peak = c;
                fullest = k;
                before = sum;
            } else if (c < peak) {
                break;
            }
            sum += c;
        }
        if (fullest >= 0 && peak >= 0.25) {
            const double centre = double(row + step * fullest) + 0.5;
            return centre - step * (before + peak / 2);
        }
        return std::nullopt;
    }

private:
    static constexpr double fullCoverage = 0.9;
    Coverage(const GrayRaster& gray, std::int64_t x0, std::int64_t y0, double ground, double ink)
        : gray_(&gray), x0_(x0), y0_(y0), ground_(ground), ink_(ink) {}
    const GrayRaster* gray_;
    std::int64_t x0_, y0_;
    double ground_, ink_;
};

// The column extremes moved to the grey levels' edges, where those can be read.
void refineExtremes(ColumnExtremes& ends, const Coverage& coverage) {
    for (std::size_t i = 0; i < ends.columns.size(); ++i) {
        const std::int64_t x = ends.columns[i];
        if (const auto top = coverage.edge(x, std::int64_t(ends.tops[i].y), 1))
            ends.tops[i].y = *top;
        if (const auto bottom = coverage.edge(x, std::int64_t(ends.bottoms[i].y) - 1, -1))
            ends.bottoms[i].y = *bottom;
    }
}

double median(std::vector<double> values) {
    const auto mid = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

using Matrix = std::array<double, 9>;

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                m[std::size_t(r * 3 + c)] += a[std::size_t(r * 3 + k)] * b[std::size_t(k * 3 + c)];
    return m;
}

Matrix translation(double dx, double dy) {
    return {1, 0, dx, 0, 1, dy, 0, 0, 1};
}

Point apply(const Matrix& m, double u, double v) {
    const double w = m[6] * u + m[7] * v + m[8];
    return {(m[0] * u + m[1] * v + m[2]) / w, (m[3] * u + m[4] * v + m[5]) / w};
}

// Bilinear value of a 0/1 mask at a continuous point (pixel (x, y) has its centre at
// (x + 0.5, y + 0.5)); outside the mask is no ink.
double maskAt(const Mask& mask, double px, double py) {
    const double sx = px - 0.5, sy = py - 0.5;
    const double fx0 = std::floor(sx), fy0 = std::floor(sy);
    const auto x0 = std::int64_t(fx0), y0 = std::int64_t(fy0);
    const double fx = sx - fx0, fy = sy - fy0;
    const auto at = [&](std::int64_t x, std::int64_t y) {
        return x >= 0 && y >= 0 && x < mask.w && y < mask.h ? double(mask.d[std::size_t(y * mask.w + x)]) : 0.0;
    };
    return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) + fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
}

// The line's mask sampled on a w x h grid whose pixel (i, j) lies at gridToMask(i + 0.5, j + 0.5)
// of the mask (bilinear, half coverage is ink), cropped to its ink, with the map from its pixels
// to the picture.
std::optional<Straightened> resampled(const RefLine& line, const Matrix& gridToMask, std::int64_t w, std::int64_t h) {
    if (w < 1 || h < 1 || double(w) * double(h) > 4.0 * double(line.mask.w) * double(line.mask.h))
        return std::nullopt;
    std::vector<std::uint8_t> level(std::size_t(w * h), 0);
    for (std::int64_t j = 0; j < h; ++j)
        for (std::int64_t i = 0; i < w; ++i) {
            const Point p = apply(gridToMask, double(i) + 0.5, double(j) + 0.5);
            level[std::size_t(j * w + i)] = maskAt(line.mask, p.x, p.y) >= 0.5 ? 1 : 0;
        }
    const auto bounds = inkBounds(w, h, level.data());
    if (!bounds)
        return std::nullopt;
    Straightened out;
    out.mask = cropRect(w, level.data(), *bounds);
    out.toPicture = multiply(translation(line.box.x, line.box.y),
                             multiply(gridToMask, translation(double(bounds->minX), double(bounds->minY))));
    return out;
}

} // namespace

// The line's frame: turned by the mean direction of its top and bottom lines about the middle
// of its ink (X along the line, Y across it), then a projective map that sends the point where
// the two lines meet to infinity, so that they become level and parallel:
//   u = X / (1 - kappa X),  v = (Y - mid(X)) / (1 - kappa X),
// with kappa = 0 for parallel lines (a turn only). At the middle the map keeps the scale, so the
// letters keep their proportions there; elsewhere it undoes the perspective of a sign seen from
// the side. The letters' verticals are taken as square to the mean direction.
std::optional<Straightened> straightenLine(const RefLine& line, const StraightenSettings& settings,
                                          const GrayRaster* gray, bool* unread) {
    if (unread)
        *unread = false;
    const Mask& mask = line.mask;
    if (mask.w < 2 || mask.h < 2 || mask.d.size() != std::size_t(mask.w * mask.h) || mask.w < mask.h)
        return std::nullopt;
    ColumnExtremes ends = columnExtremes(mask);
    const std::optional<Coverage> coverage = gray ? Coverage::of(line, *gray) : std::nullopt;
    if (coverage)
        refineExtremes(ends, *coverage);
    if (ends.tops.size() < 8)
        return std::nullopt;
    std::vector<double> extents;
    extents.reserve(ends.tops.size());
    for (std::size_t i = 0; i < ends.tops.size(); ++i)
        extents.push_back(ends.bottoms[i].y - ends.tops[i].y);
    // Bins of about a fortieth of the letters' height: fine enough to tell the baseline from the
    // bottoms of round letters, coarse enough not to split one edge of a blurred picture.
    // Edges read from the grey levels lie within a fraction of a pixel, and bins of half a pixel
    // then still hold one edge: a keystone of a pixel between a small line's ends shows.
    const double letterHeight = median(extents);
    const double bin = std::max(coverage ? settings.greyBin : 1.0, letterHeight / 40);
    const double xl = ends.tops.front().x, xr = ends.tops.back().x, xc = (xl + xr) / 2;
    // The search reaches a little beyond the handled turn, so that a turn at its limit is seen
    // as such, not as the last slope searched.
    const double maxSlope = std::tan((settings.maxDegrees + 1) * degree);
    // The bottom line is the baseline; the top line is the x-height's, the capitals' or the
    // ascenders', whichever the most letters reach. Two lines that converge (a keystone) are
    // taken only when each one's profile is clearly more peaked than the profile parallel to the
    // other: letters of different heights in different parts of the line (capitals, then lower
    // case) also make a slanted line of tops, and the irregular feet of a sketched or distressed
    // face a slanted baseline. Otherwise the two are parallel, along the one the other agrees
    // with (the baseline when both do).
    EdgeFit bottom = fitEdge(ends.bottoms, xc, maxSlope, bin);
    EdgeFit top = fitEdge(ends.tops, xc, maxSlope, bin);
    enum class Lead { none, baseline, tops } lead = Lead::none;
    if (const EdgeFit parallel = lineAlong(ends.tops, xc, bottom.slope, bin);
        parallel.peakedness >= settings.keystoneEvidence * top.peakedness) {
        top = parallel;
        lead = Lead::baseline;
    } else if (const EdgeFit parallelBottom = lineAlong(ends.bottoms, xc, top.slope, bin);
               parallelBottom.peakedness >= settings.keystoneEvidence * bottom.peakedness) {
        bottom = parallelBottom;
        lead = Lead::tops;
    }
    if (coverage) {
        // Edges within a fraction of a pixel of the robust lines (round letters' overshoot and the
        // grey levels' noise stay within it) place them closely; parallel lines stay parallel,
        // along the leading one's refined slope.
        const double tolerance = settings.edgeTolerance * bin;
        EdgeFit& first = lead == Lead::tops ? top : bottom;
        EdgeFit& second = lead == Lead::tops ? bottom : top;
        const std::vector<Pt>& firstPts = lead == Lead::tops ? ends.tops : ends.bottoms;
        const std::vector<Pt>& secondPts = lead == Lead::tops ? ends.bottoms : ends.tops;
        first = leastSquares(firstPts, xc, first, tolerance, false);
        if (lead != Lead::none)
            second.slope = first.slope;
        second = leastSquares(secondPts, xc, second, tolerance, lead != Lead::none);
    }
    const double columns = double(ends.tops.size()), span = xr - xl;
    const auto trusted = [&](const EdgeFit& fit) {
        return double(fit.support) >= settings.minSupport * columns && fit.spread >= settings.minSpread * span;
    };
    if (!trusted(bottom) || !trusted(top)) {
        // A letter or two bear no lines at all: such a line is no geometry left unread.
        if (unread)
            *unread = span >= settings.minAspect * letterHeight;
        return std::nullopt;
    }

    const auto bottomAt = [&](double x) { return bottom.at + bottom.slope * (x - xc); };
    const auto topAt = [&](double x) { return top.at + top.slope * (x - xc); };
    const double hl = bottomAt(xl) - topAt(xl), hr = bottomAt(xr) - topAt(xr), hc = bottomAt(xc) - topAt(xc);
    if (hl < 2 || hr < 2 || span < settings.minAspect * letterHeight)
        return std::nullopt;
    const double meanSlope = (bottom.slope + top.slope) / 2;
    const double degrees = -std::atan(meanSlope) / degree;
    const double keystone = (hr - hl) / std::max(hl, hr);
    if (std::abs(degrees) > settings.maxDegrees || std::abs(keystone) > settings.maxKeystone) {
        if (unread)
            *unread = true;
        return std::nullopt;
    }
    // Below this the upright box already fits the letters: how far the line rises over its
    // length, how much taller one end is than the other, and how far a keystone moves the
    // letters in the middle of the line from where an even spacing between its ends puts them
    // (the perspective's foreshortening: about a quarter of the keystone times the length).
    const double drift = settings.keystoneDrift * std::abs(keystone) * span;
    const double departure = std::max({std::abs(meanSlope) * span, std::abs(hr - hl), drift});
    if (departure < std::max(settings.minDeparturePx, settings.minDeparture * hc))
        return std::nullopt;

    // The turned frame about the middle of the ink, between the two lines.
    const double angle = std::atan(meanSlope);
    const double dx = std::cos(angle), dy = std::sin(angle); // along the line
    const double nx = -dy, ny = dx;                           // across it, downward
    const double cx = xc, cy = (bottomAt(xc) + topAt(xc)) / 2;
    const auto turned = [&](double x, double y) { return Point{(x - cx) * dx + (y - cy) * dy, (x - cx) * nx + (y - cy) * ny}; };
    const auto lineIn = [&](double x0, double y0, double x1, double y1) {
        const Point a = turned(x0, y0), b = turned(x1, y1);
        const double slope = (b.y - a.y) / (b.x - a.x);
        return std::pair{slope, a.y - slope * a.x};
    };
    const auto [sb, bb] = lineIn(xl, bottomAt(xl), xr, bottomAt(xr));
    const auto [st, bt] = lineIn(xl, topAt(xl), xr, topAt(xr));
    const double kappa = (sb - st) / (bt - bb);
    const double mid0 = (bb + bt) / 2, mid1 = (sb + st) / 2;

    // Where the ink lands in the frame; the map must stay far from the vanishing point.
    double uMin = 1e300, uMax = -1e300, vMin = 1e300, vMax = -1e300;
    bool tame = true;
    for (std::int64_t y = 0; y < mask.h && tame; ++y) {
        const std::uint8_t* row = mask.d.data() + y * mask.w;
        for (std::int64_t x = 0; x < mask.w; ++x) {
            if (!row[x])
                continue;
            const Point p = turned(double(x) + 0.5, double(y) + 0.5);
            const double w = 1 - kappa * p.x;
            if (w < 0.5) {
                tame = false;
                break;
            }
            const double u = p.x / w, v = (p.y - mid0 - mid1 * p.x) / w;
            uMin = std::min(uMin, u);
            uMax = std::max(uMax, u);
            vMin = std::min(vMin, v);
            vMax = std::max(vMax, v);
        }
    }
    if (!tame || uMin > uMax)
        return std::nullopt;
    // Frame -> mask coordinates (see above, solved for X and Y and multiplied by 1 + kappa u).
    const Matrix frameToMask = {cx * kappa + dx + nx * (mid0 * kappa + mid1), nx, cx + nx * mid0,
                                cy * kappa + dy + ny * (mid0 * kappa + mid1), ny, cy + ny * mid0,
                                kappa, 0, 1};
    const double u0 = std::floor(uMin) - 1, v0 = std::floor(vMin) - 1;
    const auto w = std::int64_t(std::ceil(uMax) - u0) + 2, h = std::int64_t(std::ceil(vMax) - v0) + 2;
    auto out = resampled(line, multiply(frameToMask, translation(u0, v0)), w, h);
    if (!out)
        return std::nullopt;
    out->degrees = degrees;
    out->keystone = keystone;
    return out;
}

std::optional<Straightened> withKeystone(const RefLine& line, double keystone, double degrees) {
    const Mask& silhouette = line.compared();
    if (silhouette.w < 2 || silhouette.h < 2 || silhouette.d.size() != std::size_t(silhouette.w * silhouette.h) ||
        line.mask.d.size() != std::size_t(line.mask.w * line.mask.h) || std::abs(keystone) > 0.5)
        return std::nullopt;
    // About the silhouette's middle, turned by `degrees` ((X, Y) along and across the turned
    // line), the new grid's (u, v): X = u / (1 + kappa u), Y = v / (1 + kappa u), so that heights
    // grow by 1 + kappa u and the letters spread as a plane turned that way does; kappa makes the
    // ends' heights differ by the keystone.
    const double kappa = keystone / double(silhouette.w);
    const double c = std::cos(degrees * degree), s = std::sin(degrees * degree);
    // About a pixel corner, so that no keystone samples the silhouette at its own pixels' centres.
    const double cx = double(silhouette.w / 2), cy = double(silhouette.h / 2);
    double uMin = 1e300, uMax = -1e300, vMin = 1e300, vMax = -1e300;
    for (std::int64_t y = 0; y < silhouette.h; ++y)
        for (std::int64_t x = 0; x < silhouette.w; ++x)
            if (silhouette.d[std::size_t(y * silhouette.w + x)]) {
                // A line rising to the right by `degrees` (y grows downward) lies along (c, -s).
                const double px = double(x) + 0.5 - cx, py = double(y) + 0.5 - cy;
                const double X = px * c - py * s, Y = px * s + py * c, w = 1 - kappa * X;
                uMin = std::min(uMin, X / w);
                uMax = std::max(uMax, X / w);
                vMin = std::min(vMin, Y / w);
                vMax = std::max(vMax, Y / w);
            }
    if (uMin > uMax)
        return std::nullopt;
    const double u0 = std::floor(uMin) - 1, v0 = std::floor(vMin) - 1;
    const auto w = std::int64_t(std::ceil(uMax) - u0) + 2, h = std::int64_t(std::ceil(vMax) - v0) + 2;
    // (X, Y) back to the silhouette: px = X c + Y s, py = -X s + Y c.
    const Matrix turn = {c, s, 0, -s, c, 0, 0, 0, 1};
    const Matrix toSilhouette = multiply(
        translation(cx, cy), multiply(turn, multiply(Matrix{1, 0, 0, 0, 1, 0, kappa, 0, 1}, translation(u0, v0))));
    // The silhouette's grid to the line's mask: through the picture when it was straightened.
    const Matrix silhouetteToMask = line.straight
                                        ? multiply(translation(-line.box.x, -line.box.y), line.straight->toPicture)
                                        : Matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
    auto out = resampled(line, multiply(silhouetteToMask, toSilhouette), w, h);
    if (!out)
        return std::nullopt;
    out->degrees = (line.straight ? line.straight->degrees : 0) + degrees;
    out->keystone = (line.straight ? line.straight->keystone : 0) + keystone;
    return out;
}

std::vector<RefLine> straightenLines(std::vector<RefLine> lines, const StraightenSettings& settings,
                                    const GrayRaster* gray) {
    tbb::parallel_for(std::size_t{0}, lines.size(),
                      [&](std::size_t i) {
                          bool unread = false;
                          lines[i].straight = straightenLine(lines[i], settings, gray, &unread);
                          lines[i].geometryUnread = unread;
                      });
    return lines;
}

double dominantTextAngle(const Mask& mask, const StraightenSettings& settings) {
    if (mask.w < 1 || mask.h < 1 || mask.d.size() != std::size_t(mask.w * mask.h))
        return 0;
    // Ink on a grid coarse enough to visit at most about half a million pixels, thinned to at
    // most 65,536 points: the angle does not need every pixel of a large picture.
    const auto grid = std::max<std::int64_t>(1, std::int64_t(std::sqrt(double(mask.w) * double(mask.h) / double(1 << 19))));
    std::vector<Pt> ink;
    for (std::int64_t y = 0; y < mask.h; y += grid) {
        const std::uint8_t* row = mask.d.data() + y * mask.w;
        for (std::int64_t x = 0; x < mask.w; x += grid)
            if (row[x])
                ink.push_back({double(x), double(y)});
    }
    if (ink.size() < 16)
        return 0;
    if (const std::size_t every = (ink.size() + 65535) / 65536; every > 1) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < ink.size(); i += every)
            ink[kept++] = ink[i];
        ink.resize(kept);
    }
    // Rows across a turn of a degrees (counter-clockwise): r = y cos a + x sin a.
    const double reach = double(mask.w + mask.h);
    Profile profile(-reach, double(grid), std::size_t(2 * reach / double(grid)) + 2);
    const auto peakedness = [&](double degrees) {
        const double c = std::cos(degrees * degree), s = std::sin(degrees * degree);
        profile.clear();
        for (const Pt& p : ink)
            profile.add(p.y * c + p.x * s);
        return profile.peakedness();
    };
    const double level = peakedness(0);
    double best = 0, bestPeak = level;
    const auto consider = [&](double degrees) {
        const double peak = peakedness(degrees);
        if (peak > bestPeak * (1 + 1e-9) || (peak >= bestPeak * (1 - 1e-9) && std::abs(degrees) < std::abs(best))) {
            bestPeak = peak;
            best = degrees;
        }
    };
    // A quarter of a degree apart, then a fortieth around the best.
    const int coarse = int(std::floor(settings.maxDegrees * 4));
    for (int k = -coarse; k <= coarse; ++k)
        consider(k * 0.25);
    const double around = best;
    for (int k = -10; k <= 10; ++k)
        consider(around + k * 0.025);
    if (std::abs(best) < settings.minPictureDegrees || bestPeak < level * (1 + settings.minPictureGain))
        return 0;
    return best;
}

std::optional<std::vector<RefLine>> segmentLinesAcross(const Mask& mask, double minLineHeightRatio, double degrees,
                                                       double maxMaskArea) {
    if (degrees == 0 || mask.w < 1 || mask.h < 1)
        return segmentLines(mask, minLineHeightRatio);
    const double c = std::cos(degrees * degree), s = std::sin(degrees * degree);
    // Row r of the turned frame holds the pixels whose centre has r <= y c + x s - base < r + 1.
    const double corners[] = {0, double(mask.h) * c, double(mask.w) * s, double(mask.h) * c + double(mask.w) * s};
    const double base = *std::min_element(std::begin(corners), std::end(corners));
    const double top = *std::max_element(std::begin(corners), std::end(corners));
    const auto rows = std::int64_t(std::ceil(top - base)) + 1;
    const auto rowOf = [&](std::int64_t x, std::int64_t y) {
        return std::size_t((double(y) + 0.5) * c + (double(x) + 0.5) * s - base);
    };
    std::vector<std::int64_t> profile(std::size_t(rows), 0);
    for (std::int64_t y = 0; y < mask.h; ++y) {
        const std::uint8_t* row = mask.d.data() + y * mask.w;
        for (std::int64_t x = 0; x < mask.w; ++x)
            if (row[x])
                ++profile[rowOf(x, y)];
    }
    const std::vector<RowBand> bands = textBands(profile, mask.w, mask.h, minLineHeightRatio);
    std::vector<std::int32_t> bandOf(std::size_t(rows), -1);
    for (std::size_t b = 0; b < bands.size(); ++b)
        for (std::int64_t r = bands[b].start; r <= bands[b].end; ++r)
            bandOf[std::size_t(r)] = std::int32_t(b);

    // Calls visit(band, x, y) for every ink pixel that falls in a band.
    const auto forEachBandInk = [&](const auto& visit) {
        for (std::int64_t y = 0; y < mask.h; ++y) {
            const std::uint8_t* row = mask.d.data() + y * mask.w;
            for (std::int64_t x = 0; x < mask.w; ++x) {
                if (!row[x])
                    continue;
                const std::int32_t b = bandOf[rowOf(x, y)];
                if (b >= 0)
                    visit(std::size_t(b), x, y);
            }
        }
    };
    // Each band's upright box, then its mask holding only its own ink.
    std::vector<InkBounds> boxes(bands.size(), InkBounds{mask.w, mask.h, -1, -1});
    forEachBandInk([&](std::size_t b, std::int64_t x, std::int64_t y) {
        InkBounds& box = boxes[b];
        box.minX = std::min(box.minX, x);
        box.maxX = std::max(box.maxX, x);
        box.minY = std::min(box.minY, y);
        box.maxY = std::max(box.maxY, y);
    });
    double area = 0;
    for (const InkBounds& box : boxes)
        if (box.maxX >= 0)
            area += double(box.maxX - box.minX + 1) * double(box.maxY - box.minY + 1);
    if (area > maxMaskArea * double(mask.w) * double(mask.h))
        return std::nullopt;
    std::vector<RefLine> lines(bands.size());
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const InkBounds& box = boxes[b];
        if (box.maxX < 0)
            continue;
        Mask& m = lines[b].mask;
        m.w = box.maxX - box.minX + 1;
        m.h = box.maxY - box.minY + 1;
        m.d.assign(std::size_t(m.w * m.h), 0);
        lines[b].box = Rect{double(box.minX), double(box.minY), double(m.w), double(m.h)};
    }
    forEachBandInk([&](std::size_t b, std::int64_t x, std::int64_t y) {
        Mask& m = lines[b].mask;
        m.d[std::size_t((y - boxes[b].minY) * m.w + (x - boxes[b].minX))] = 1;
    });
    std::erase_if(lines, [](const RefLine& line) { return line.mask.w == 0; });
    return lines;
}

std::vector<RefLine> findLines(const Mask& mask, double minLineHeightRatio, bool straighten,
                               const StraightenSettings& settings, const GrayRaster* gray) {
    if (!straighten)
        return segmentLines(mask, minLineHeightRatio);
    if (const double degrees = dominantTextAngle(mask, settings); degrees != 0) {
        if (auto turned = segmentLinesAcross(mask, minLineHeightRatio, degrees, settings.maxTurnedMaskArea)) {
            auto lines = straightenLines(std::move(*turned), settings, gray);
            if (std::any_of(lines.begin(), lines.end(), [](const RefLine& line) { return line.straight.has_value(); }))
                return lines;
        }
    }
    return straightenLines(segmentLines(mask, minLineHeightRatio), settings, gray);
}

Point toPicture(const Straightened& s, double u, double v) {
    return apply(s.toPicture, u, v);
}

Point fromPicture(const Straightened& s, double x, double y) {
    // A projective map is defined up to its scale: the adjugate undoes it.
    const Matrix& m = s.toPicture;
    const Matrix inverse = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                            m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                            m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    return apply(inverse, x, y);
}

std::optional<GrayRaster> straightGray(const Straightened& s, const GrayRaster& gray, std::int64_t u0,
                                       std::int64_t v0, std::int64_t w, std::int64_t h) {
    if (w < 1 || h < 1 || gray.w < 1 || gray.h < 1 || gray.px.size() != std::size_t(gray.w * gray.h))
        return std::nullopt;
    GrayRaster out{w, h, std::vector<std::uint8_t>(std::size_t(w * h))};
    const auto at = [&](std::int64_t x, std::int64_t y) {
        return double(gray.px[std::size_t(std::clamp<std::int64_t>(y, 0, gray.h - 1) * gray.w +
                                          std::clamp<std::int64_t>(x, 0, gray.w - 1))]);
    };
    for (std::int64_t j = 0; j < h; ++j)
        for (std::int64_t i = 0; i < w; ++i) {
            Point p = toPicture(s, double(u0 + i) + 0.5, double(v0 + j) + 0.5);
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                p = {0, 0};
            // Far outside the picture is its nearest edge as well.
            const double sx = std::clamp(p.x - 0.5, -1.0, double(gray.w)), sy = std::clamp(p.y - 0.5, -1.0, double(gray.h));
            const double fx0 = std::floor(sx), fy0 = std::floor(sy);
            const auto x0 = std::int64_t(fx0), y0 = std::int64_t(fy0);
            const double fx = sx - fx0, fy = sy - fy0;
            const double value = (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
                                 fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
            out.px[std::size_t(j * w + i)] = std::uint8_t(std::lround(std::clamp(value, 0.0, 255.0)));
        }
    return out;
}

void moveGrid(Straightened& s, double u, double v) {
    s.toPicture = multiply(s.toPicture, translation(u, v));
}

void translateLine(RefLine& line, double dx, double dy) {
    line.box.x += dx;
    line.box.y += dy;
    if (line.straight)
        line.straight->toPicture = multiply(translation(dx, dy), line.straight->toPicture);
}

} // namespace MatchEngine
