#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/uuid.h"

// Raster records shared by every part of the engine. Rasters are row-major, top row first, with
// no row padding: pixel (x, y) of a raster of width w is at index y * w + x.
namespace MatchEngine {

// The picture as grey levels, 0 = black, 255 = white; px holds exactly w * h bytes.
struct GrayRaster {
    std::int64_t w = 0;
    std::int64_t h = 0;
    std::vector<std::uint8_t> px;
};

// A binary raster: 1 = ink, 0 = background; d holds exactly w * h bytes of 0 or 1.
struct Mask {
    std::int64_t w = 0;
    std::int64_t h = 0;
    std::vector<std::uint8_t> d;

    friend bool operator==(const Mask&, const Mask&) = default;
};

// A rectangle in picture pixels, origin at the top-left, y downward.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// A turned or keystoned line made level (engine/straighten.h): its silhouette resampled so that
// the baseline is level and the height constant, and the map that did it.
struct Straightened {
    Mask mask;                     // the level silhouette, cropped to its ink
    // Row-major 3 x 3 projective map from a pixel (u, v) of `mask` to the picture point it was
    // sampled at: (x, y) = (m0 u + m1 v + m2, m3 u + m4 v + m5) / (m6 u + m7 v + m8).
    std::array<double, 9> toPicture{1, 0, 0, 0, 1, 0, 0, 0, 1};
    double degrees = 0;            // the line's turn, positive counter-clockwise (rising to the right)
    double keystone = 0;           // (right end's height - left end's) / the taller one; 0 parallel

    friend bool operator==(const Straightened&, const Straightened&) = default;
};

// One detected line of text: its tight ink mask and where that crop lies in the picture.
struct RefLine {
    Uuid id = Uuid::random();
    Mask mask;
    Rect box;          // size always equals (mask.w, mask.h)
    std::string text;  // UTF-8; empty when the line is created
    bool enabled = true;
    std::optional<Straightened> straight; // set when the line was straightened
    // The picture's blur around the line (lineBlur, blur.h), a Gaussian's standard deviation in
    // its pixels; 0 when crisp or not measured (lines given without a picture).
    double blur = 0;
    // Set by the straightening (straighten.h) when it left the line as it is because its geometry
    // could not be read (its top or bottom line borne by too few columns or spread over too little
    // of it: a short word whose letters reach several heights, a script face; or lines measured
    // beyond the handled turn or keystone), not because the line was found level or too short
    // (under StraightenSettings::minAspect letter heights: a letter or two).
    bool geometryUnread = false;

    // The silhouette the scan compares and the window shows: the level one when there is one.
    const Mask& compared() const { return straight ? straight->mask : mask; }
};

// Binarisation and segmentation settings; the defaults are those of a new scan.
struct ExtractOptions {
    bool lightOnDark = true;
    double thresholdBias = 0.4;      // 0 ... 1; the options panel offers 0 ... 0.85
    std::int64_t recover = 6;        // bevel recovery radius in pixels; the panel offers 0 ... 14
    double minLineHeightRatio = 0.04;
    // Certain ink lowered where blur leaves too little of it (binarize, tuning.h's
    // certainInkShare): blurred thin strokes stay whole. Off: the earlier binarisation, also the
    // scan model's default (README, "Whole strokes").
    bool wholeStrokes = false;

    friend bool operator==(const ExtractOptions&, const ExtractOptions&) = default;
};

// Inclusive pixel bounds of the non-zero bytes of a raster.
struct InkBounds {
    std::int64_t minX = 0;
    std::int64_t minY = 0;
    std::int64_t maxX = 0;
    std::int64_t maxY = 0;

    friend bool operator==(const InkBounds&, const InkBounds&) = default;
};

// An 8-bit grey image (one byte per pixel, w bytes per row); the model turns it into a QImage.
struct GrayImage {
    std::int64_t w = 0;
    std::int64_t h = 0;
    std::vector<std::uint8_t> px;
};

// Bounds of the non-zero bytes; absent when there are none (or the raster is empty).
std::optional<InkBounds> inkBounds(std::int64_t w, std::int64_t h, const std::uint8_t* d);

// The bytes of the inclusive rectangle `bounds` of a raster of width w, unchanged.
Mask cropRect(std::int64_t w, const std::uint8_t* d, const InkBounds& bounds);

// The bytes inside inkBounds, unchanged; absent when there is no ink.
std::optional<Mask> cropToInk(std::int64_t w, std::int64_t h, const std::uint8_t* d);

// Box majority: enlarging repeats pixels, shrinking takes the majority (exactly half is ink).
// Any size that is zero or negative gives an all-zero mask of max(1, dstW) x max(1, dstH).
Mask resample(std::int64_t srcW, std::int64_t srcH, const std::uint8_t* d, std::int64_t dstW, std::int64_t dstH);

// The boxes of a box-majority resample from n source pixels to m output pixels (both positive):
// output k covers source pixels [lo[k], hi[k]), at least one. The scoring's fused comparison
// uses the same boxes as `resample`.
void resampleBoxes(std::int64_t n, std::int64_t m, std::vector<std::int32_t>& lo, std::vector<std::int32_t>& hi);

// Ink white (255) on black (0); absent when the mask has no pixels.
std::optional<GrayImage> maskImage(const Mask& mask);
// The same made from the mask's own bytes, without a second full-size buffer.
std::optional<GrayImage> maskImage(Mask&& mask);

} // namespace MatchEngine
