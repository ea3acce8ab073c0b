#include "engine/overlay.h"

#include <algorithm>

#include "engine/render.h"
#include "engine/render_internal.h"

namespace MatchEngine {

std::optional<RgbaImage> overlayImage(const RefLine& line, const Face& face, std::int64_t height, double shear) {
    if (height < 1)
        return std::nullopt;
    const double aspect = line.mask.h <= 0 ? 0.0 : static_cast<double>(line.mask.w) / static_cast<double>(line.mask.h);
    const std::int64_t W = std::max<std::int64_t>(8, roundHalfAway(aspect * static_cast<double>(height)));
    const Mask ref = resample(line.mask.w, line.mask.h, line.mask.d.data(), W, height);

    constexpr double size = 170;
    const auto font = Font::create(face.postScriptName, size);
    if (!font)
        return std::nullopt;

    std::optional<Mask> best;
    double bestOverlap = -1;
    for (const std::string& text : textVariants(line.text)) {
        auto r = renderTextMask(text, *font, shear, size);
        if (!r)
            continue;
        const Mask n = resample(r->w, r->h, r->d.data(), W, height);
        std::int64_t both = 0, either = 0;
        for (std::size_t i = 0; i < n.d.size(); ++i) {
            both += ref.d[i] & n.d[i];
            either += ref.d[i] | n.d[i];
        }
        if (either == 0) {
            // No overlap can be computed: taken only while there is no candidate yet.
            if (!best) {
                best = std::move(n);
                bestOverlap = 0;
            }
            continue;
        }
        const double overlap = static_cast<double>(both) / static_cast<double>(either);
        if (overlap > bestOverlap) {
            best = std::move(n);
            bestOverlap = overlap;
        }
    }
    if (!best)
        return std::nullopt;

    RgbaImage image;
    image.w = W;
    image.h = height;
    image.px.resize(static_cast<std::size_t>(W * height * 4));
    static constexpr std::uint8_t colours[4][4] = {
        {0, 0, 0, 255},       // neither
        {148, 133, 255, 255}, // font only
        {255, 122, 110, 255}, // picture only
        {238, 240, 247, 255}, // both
    };
    for (std::size_t i = 0; i < ref.d.size(); ++i) {
        const auto* c = colours[(ref.d[i] ? 2 : 0) | (best->d[i] ? 1 : 0)];
        std::copy(c, c + 4, image.px.begin() + static_cast<std::ptrdiff_t>(i * 4));
    }
    return image;
}

} // namespace MatchEngine
