#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/raster.h"

// Lines made level before they are compared and read. The comparison resamples each line's
// silhouette to an upright box: a line turned by a few degrees fills a taller box, so its
// letters come out squeezed and condensed faces win; a line seen from the side (a keystone: one
// end shorter than the other) has letters of changing height that no flat drawing matches; and
// long turned lines overlap in the row profile, so that segmentation merges them. This stage
// measures each line's top and bottom lines from its own silhouette (robust fits to the letters'
// highest and lowest ink), resamples the silhouette through the projective map that makes them
// level and parallel, and segments a turned picture across its dominant text angle. A line that
// needs no correction, or whose geometry cannot be trusted, stays exactly as it is. Shear is left
// to the slant search.
namespace MatchEngine {

// When a line is straightened, and what it may be.
struct StraightenSettings {
    // Turns beyond this (degrees), and keystones beyond this share, are no lettering seen at an
    // angle the fits can be trusted on: the line stays as it is.
    double maxDegrees = 12;
    double maxKeystone = 0.24;
    // A line is straightened only when it rises over its length, or one end is taller than the
    // other, by at least this share of its height (between its fitted top and bottom lines):
    // below it the upright box already fits the letters within a few per cent, and resampling
    // would only blur them.
    double minDeparture = 0.04;
    // ... and by at least this many pixels: a pixel's wobble is no turn.
    double minDeparturePx = 2;
    // Lines shorter than this many letter heights (the median height of their columns of ink)
    // hold too few letters to fit a baseline (a single letter, a short word or number): they
    // stay as they are.
    double minAspect = 3.0;
    // A top line converging with the baseline (a keystone) is believed only when the letters'
    // tops lie on it clearly better than on the line parallel to the baseline: the profile
    // parallel to the baseline must be less peaked than this share of the best one.
    double keystoneEvidence = 0.9;
    // Each fitted line must be borne by at least this share of the columns with ink (the rest
    // are descenders, ascenders, accents and dots), spread over at least this share of the
    // line's length.
    double minSupport = 0.3;
    double minSpread = 0.6;
    // A picture is segmented across its dominant text angle when that angle is at least this
    // (degrees) and makes the row profile at least this much more peaked than level rows.
    double minPictureDegrees = 0.5;
    double minPictureGain = 0.02;
    // Lines segmented across an angle each get their own box-sized mask; when those masks would
    // hold more than this many times the picture's pixels (many long lines, steeply turned),
    // the picture is segmented level instead, to keep memory bounded.
    double maxTurnedMaskArea = 4.0;
    // With the picture's grey levels, each column's top and bottom are read to a fraction of a
    // pixel, and the fitted lines are moved to the least-squares lines of the edges within this
    // many bins of them.
    double edgeTolerance = 0.75;
    // ... and the profiles' bins may then be this fine (pixels; a whole pixel without them).
    double greyBin = 0.5;
    // A keystone moves the letters in the middle of a line from where an even spacing between its
    // ends puts them by about this share of the keystone times the line's length (a quarter
    // under perspective): that counts as the line's departure too.
    double keystoneDrift = 0.25;
};

// The picture's dominant text angle in degrees (positive counter-clockwise): the turn, within
// +-maxDegrees, that makes the silhouette's row profile most peaked; 0 when no turn makes it
// minPictureGain more peaked than level rows, or when the turn is below minPictureDegrees.
double dominantTextAngle(const Mask& mask, const StraightenSettings& settings = {});

// segmentLines with the rows taken across `degrees` (positive counter-clockwise): the same
// runs, joins and minimum height over the profile of turned rows. Each line's box is the
// upright box of its own ink and its mask holds only that ink. At 0 degrees, segmentLines.
// Absent when the lines' masks would hold more than maxMaskArea times the picture's pixels.
std::optional<std::vector<RefLine>> segmentLinesAcross(const Mask& mask, double minLineHeightRatio, double degrees,
                                                       double maxMaskArea = 4.0);

// The line's level silhouette and the map that made it; absent when it needs no correction or
// its geometry cannot be trusted (too short, no clear baseline, beyond the handled turn or
// keystone). With `gray`, the picture the line's silhouette was made from (the line's box in its
// pixels), the letters' top and bottom edges are read from its grey levels to a fraction of a
// pixel: small keystones, whose ends differ by a pixel or two, are then measured.
// With `unread`, sets it to whether the line was left as it is because its top or bottom line
// could not be read, or were read beyond the handled turn or keystone (RefLine::geometryUnread).
std::optional<Straightened> straightenLine(const RefLine& line, const StraightenSettings& settings = {},
                                          const GrayRaster* gray = nullptr, bool* unread = nullptr);

// The line's compared silhouette (its level one when straightened) seen with a further keystone:
// its right end `keystone` taller than its left (negative: shorter), its letters spread as a
// plane turned that way spreads them, resampled from the line's own mask. For comparing a line
// whose keystone could not be measured closely (under a few per cent: as large as its letters'
// own differences of height) against drawings that show where its letters belong. Absent for an
// empty silhouette or a keystone beyond 50 %. With `degrees`, the silhouette is also seen along a
// direction turned that much (positive counter-clockwise) about its middle, before the keystone: a
// line turned so comes out level (for a line whose geometry could not be read at all,
// RefLine::geometryUnread). The result's turn and keystone add these to the line's own.
std::optional<Straightened> withKeystone(const RefLine& line, double keystone, double degrees = 0);

// Every line with `straight` (and geometryUnread) set by straightenLine (lines in parallel; the
// same as one by one).
std::vector<RefLine> straightenLines(std::vector<RefLine> lines, const StraightenSettings& settings = {},
                                    const GrayRaster* gray = nullptr);

// The extraction's lines: segmentLines when `straighten` is false (exactly as it is); else the
// picture segmented across its dominant text angle and every line straightened. When no line
// segmented across that angle needs straightening, the angle was no text's: the level
// segmentation's lines are taken (and straightened where they need it). `gray`, when given, is
// the picture the mask was made from (see straightenLine).
std::vector<RefLine> findLines(const Mask& mask, double minLineHeightRatio, bool straighten,
                               const StraightenSettings& settings = {}, const GrayRaster* gray = nullptr);

// Picture point of a pixel (u, v) of a straightened silhouette.
struct Point {
    double x = 0;
    double y = 0;
};
Point toPicture(const Straightened& s, double u, double v);
// Pixel-grid point of a straightened silhouette at a picture point (toPicture undone).
Point fromPicture(const Straightened& s, double x, double y);

// The grey levels under the pixels [u0, u0 + w) x [v0, v0 + h) of a straightened line's grid,
// sampled bilinearly from the picture (points outside it take the nearest edge pixel). Absent
// for an empty picture or size.
std::optional<GrayRaster> straightGray(const Straightened& s, const GrayRaster& gray, std::int64_t u0,
                                       std::int64_t v0, std::int64_t w, std::int64_t h);

// Moves the origin of a straightened line's grid to its pixel (u, v) (the level mask cropped
// there): toPicture then maps the new grid's pixels to the same picture points as before.
void moveGrid(Straightened& s, double u, double v);

// Moves a line by (dx, dy) picture pixels: its box and, when straightened, its map.
void translateLine(RefLine& line, double dx, double dy);

} // namespace MatchEngine
