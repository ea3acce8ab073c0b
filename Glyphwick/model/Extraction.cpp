// Extraction: the silhouette, the lines and their texts, published on the model.
#include "engine/binarize.h"
#include "engine/segment.h"
#include "model/ScanModel.h"
#include "model/StatusText.h"
#include "model/TextRecognition.h"

namespace Glyphwick {

void ScanModel::extractLines(bool recognize) {
    if (!gray_ || cg_.isNull())
        return;
    const MatchEngine::ExtractOptions options = options_;
    MatchEngine::Mask mask = MatchEngine::binarize(*gray_, options);
    std::vector<MatchEngine::RefLine> lines = MatchEngine::segmentLines(mask, options.minLineHeightRatio);
    if (recognize) {
        lines = recognizeText(*gray_, options.lightOnDark, std::move(lines));
    } else {
        // The user's corrections survive a change of threshold or polarity, by position only.
        for (std::size_t i = 0; i < lines.size() && i < lines_.size(); ++i)
            lines[i].text = lines_[i].text;
    }
    const bool noLine = lines.empty();
    setLines(std::move(lines));

    auto preview = MatchEngine::maskImage(mask);
    mask = {}; // a full-size raster fewer while the preview is converted
    if (preview) {
        QImage image = toQImage(*preview);
        preview.reset();
        if (!image.isNull())
            setMaskPreview(image);
    }
    if (noLine)
        setStatusText(StatusText::noLineDetected());
}

} // namespace Glyphwick
