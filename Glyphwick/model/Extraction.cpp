// Extraction: the silhouette, the lines and their texts, published on the model.
#include <new>

#include "engine/binarize.h"
#include "engine/straighten.h"
#include "model/ScanModel.h"
#include "model/StatusText.h"
#include "model/TextRecognition.h"

namespace Glyphwick {

std::optional<ScanModel::Extraction> ScanModel::computeExtraction(const MatchEngine::GrayRaster& gray,
                                                                  const MatchEngine::ExtractOptions& options,
                                                                  bool recognize) const {
    try {
        Extraction out;
        MatchEngine::Mask mask = MatchEngine::binarize(gray, options);
        out.lines = MatchEngine::findLines(mask, options.minLineHeightRatio, straightenLines_);
        if (recognize) {
            out.recognitionUnavailable = !out.lines.empty() && !recognitionAvailable();
            out.lines = recognizeText(gray, options.lightOnDark, std::move(out.lines));
        } else {
            // The user's corrections survive a change of threshold or polarity, by position only.
            for (std::size_t i = 0; i < out.lines.size() && i < lines_.size(); ++i)
                out.lines[i].text = lines_[i].text;
        }
        // The silhouette's own bytes become the preview: no second full-size raster.
        auto preview = MatchEngine::maskImage(std::move(mask));
        if (preview)
            out.preview = toQImage(std::move(*preview));
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

void ScanModel::publishExtraction(Extraction extraction) {
    const bool noLine = extraction.lines.empty();
    setLines(std::move(extraction.lines));
    if (!extraction.preview.isNull())
        setMaskPreview(extraction.preview);
    if (noLine)
        setStatusText(StatusText::noLineDetected());
    else if (extraction.recognitionUnavailable)
        setStatusText(StatusText::recognitionUnavailable());
}

void ScanModel::extractLines(bool recognize) {
    if (!gray_ || sourceImage_.isNull())
        return;
    // Out of memory on a huge picture: the lines and the preview stay as they were.
    if (auto extraction = computeExtraction(*gray_, options_, recognize))
        publishExtraction(std::move(*extraction));
}

} // namespace Glyphwick
