#include "engine/overlay.h"

#include <algorithm>

#include "engine/ink_compare.h"
#include "engine/render.h"
#include "engine/tuning.h"

namespace MatchEngine {

std::optional<OverlayImage> overlayImage(const RefLine& line, const Face& face, std::int64_t height, double shear,
                                      double tracking, bool kerned, bool apart) {
    if (height < 1)
        return std::nullopt;
    const Mask& mask = line.compared();
    const std::int64_t W = targetWidth(maskAspect(mask), height);
    // A scan draws the overlays of one line for many faces: each thread keeps the silhouette it
    // resampled last, with the silhouette it came from, and takes it again for the same one.
    struct Resampled {
        Mask from, ref;
    };
    thread_local Resampled last;
    if (!(last.from == mask && last.ref.w == W && last.ref.h == height))
        last = {mask, resample(mask.w, mask.h, mask.d.data(), W, height)};
    const Mask& ref = last.ref;

    const auto font = Font::create(face.postScriptName, overlaySize);
    if (!font)
        return std::nullopt;

    std::optional<Mask> best;
    double bestOverlap = -1;
    for (const std::string& text : textVariants(line.text)) {
        auto r = renderTextMask(text, *font, shear, overlaySize, tracking, kerned, apart);
        if (!r)
            continue;
        Mask n = resample(r->w, r->h, r->d.data(), W, height);
        // Two blank masks overlap 0: such a drawing is taken only while there is no candidate yet.
        const double overlap = intersectionOverUnion(ref.d.data(), n.d.data(), n.d.size());
        if (overlap > bestOverlap) {
            best = std::move(n);
            bestOverlap = overlap;
        }
    }
    if (!best)
        return std::nullopt;

    OverlayImage image;
    image.w = W;
    image.h = height;
    image.px.resize(ref.d.size());
    for (std::size_t i = 0; i < ref.d.size(); ++i)
        image.px[i] = static_cast<std::uint8_t>((ref.d[i] ? overlayPictureOnly : overlayNeither) |
                                                (best->d[i] ? overlayFontOnly : overlayNeither));
    return image;
}

} // namespace MatchEngine
