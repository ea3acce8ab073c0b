// Extraction: the silhouette, the lines and their texts, published on the model.
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <new>

#include "engine/binarize.h"
#include "engine/blur.h"
#include "engine/straighten.h"
#include "engine/segment.h"
#include "model/MainThread.h"
#include "model/Picture.h"
#include "model/ScanModel.h"
#include "model/StatusText.h"
#include "model/TextRecognition.h"

namespace Glyphwick {

std::optional<ScanModel::Extraction> ScanModel::computeExtraction(const MatchEngine::GrayRaster& gray,
                                                                  const MatchEngine::ExtractOptions& options,
                                                                  bool recognize, bool straighten) {
    try {
        Extraction out;
        MatchEngine::Mask mask = MatchEngine::binarize(gray, options);
        out.lines = MatchEngine::findLines(mask, options.minLineHeightRatio, straighten, {}, &gray);
        for (MatchEngine::RefLine& line : out.lines)
            line.blur = MatchEngine::lineBlur(line, gray).value_or(0.0);
        if (recognize) {
            out.recognitionUnavailable = !out.lines.empty() && !recognitionAvailable();
            out.lines = recognizeText(gray, options.lightOnDark, std::move(out.lines));
        }
        out.linePictures.reserve(out.lines.size());
        for (const MatchEngine::RefLine& line : out.lines)
            out.linePictures.push_back(makeLinePicture(line));
        // The silhouette's own bytes become the preview: no second full-size raster.
        auto preview = MatchEngine::maskImage(std::move(mask));
        if (preview)
            out.preview = toQImage(std::move(*preview));
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

void ScanModel::publishExtraction(Extraction extraction, bool carryTexts) {
    if (carryTexts) {
        // The user's corrections survive a change of threshold or polarity, by position only.
        for (std::size_t i = 0; i < extraction.lines.size() && i < lines_.size(); ++i)
            extraction.lines[i].text = lines_[i].text;
    }
    const bool noLine = extraction.lines.empty();
    // The pictures first: the lines' watchers look them up when the lines change.
    linePictures_.clear();
    for (std::size_t i = 0; i < extraction.lines.size() && i < extraction.linePictures.size(); ++i)
        linePictures_.emplace_back(extraction.lines[i].id, std::move(extraction.linePictures[i]));
    setLines(std::move(extraction.lines));
    if (!extraction.preview.isNull())
        setMaskPreview(extraction.preview);
    if (noLine)
        setStatusText(StatusText::noLineDetected());
    else if (extraction.recognitionUnavailable)
        setStatusText(StatusText::recognitionUnavailable());
}

QImage ScanModel::makeLinePicture(const MatchEngine::RefLine& line) {
    auto silhouette = MatchEngine::maskImage(line.compared());
    if (!silhouette)
        return {};
    QImage picture = toQImage(std::move(*silhouette));
    if (picture.height() <= linePictureHeight)
        return picture;
    const double scale = double(linePictureHeight) / picture.height();
    const int width = std::max(1, int(std::lround(picture.width() * scale)));
    return picture.scaled(width, linePictureHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage ScanModel::linePicture(const MatchEngine::RefLine& line) const {
    for (const auto& [id, picture] : linePictures_)
        if (id == line.id)
            return picture;
    return makeLinePicture(line);
}

void ScanModel::extractLines(bool recognize) {
    if (!gray_ || sourceImage_.isNull())
        return;
    if (!loadInBackground_) {
        // Out of memory on a huge picture: the lines and the preview stay as they were.
        if (auto extraction = computeExtraction(*gray_, options_, recognize, straightenLines_))
            publishExtraction(std::move(*extraction), !recognize);
        return;
    }
    // On a worker, over the same grey raster; the texts are carried over when it is published,
    // so that an edit made meanwhile is kept. A newer extraction or load supersedes this one.
    const std::uint64_t ticket = ++tickets_->extraction;
    setExtracting(true);
    QThreadPool::globalInstance()->start([model = QPointer<ScanModel>(this), tickets = tickets_, ticket,
                                          gray = gray_, options = options_, recognize,
                                          straighten = straightenLines_] {
        if (tickets->extraction != ticket)
            return;
        auto extraction = std::make_shared<std::optional<Extraction>>(computeExtraction(*gray, options, recognize, straighten));
        if (tickets->extraction != ticket)
            return;
        postToMain([model, ticket, extraction, recognize] {
            if (model)
                model->finishExtraction(ticket, std::move(*extraction), recognize);
        });
    });
}

void ScanModel::finishExtraction(std::uint64_t ticket, std::optional<Extraction> extraction, bool recognize) {
    if (ticket != tickets_->extraction)
        return;
    setExtracting(false);
    // A check box set while the lines were being found stays set on the line that comes back
    // with the same box, as if it had been set after (new lines are otherwise all checked).
    if (extraction)
        for (MatchEngine::RefLine& line : extraction->lines)
            for (const auto& [box, enabled] : enabledWhileExtracting_)
                if (line.box == box)
                    line.enabled = enabled;
    enabledWhileExtracting_.clear();
    if (extraction)
        publishExtraction(std::move(*extraction), !recognize);
}

void ScanModel::setExtracting(bool extracting) {
    if (extracting_ == extracting)
        return;
    extracting_ = extracting;
    Q_EMIT extractingChanged();
}

} // namespace Glyphwick
