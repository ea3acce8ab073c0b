#include "model/TextRecognition.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "engine/straighten.h"

namespace Glyphwick {
namespace {

using MatchEngine::GrayRaster;
using MatchEngine::RefLine;

QString programDir();

std::optional<QString> modelFolder() {
#ifdef GLYPHWICK_BUILD_DIR
    const QString buildDir = QStringLiteral(GLYPHWICK_BUILD_DIR);
#else
    const QString buildDir;
#endif
    return findModelFolder(qEnvironmentVariable("GLYPHWICK_TESSDATA"), programDir(), buildDir);
}

// The process's one recogniser. Tesseract's engine is not re-entrant, so every use holds the
// mutex; starting it (loading the French and English models) takes a noticeable moment, so it
// is started once and kept. A failed start is tried again at the next use.
class Recogniser {
public:
    static Recogniser& shared() {
        static Recogniser instance;
        return instance;
    }

    std::mutex& mutex() { return mutex_; }

    // Absent when the models are missing or do not load.
    tesseract::TessBaseAPI* api() {
        if (!api_)
            start();
        return api_.get();
    }

private:
    // The first start runs inside the constructor: Tesseract's own process-wide caches are then
    // made before this object is complete and so outlive it at exit, when it hands back what it
    // took from them.
    Recogniser() { start(); }

    void start() {
        // Only the application's own models: never a folder that may not exist, nor whatever
        // models the system happens to have.
        const auto folder = modelFolder();
        if (!folder)
            return;
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        // Dictionaries off: the lines of a poster or a logo are often no words, and a recogniser
        // that corrects towards words would hide what is drawn.
        const std::vector<std::string> names = {"load_system_dawg", "load_freq_dawg"};
        const std::vector<std::string> values = {"0", "0"};
        const QByteArray path = QFile::encodeName(*folder);
        if (api->Init(path.constData(), "fra+eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
            return;
        api->SetVariable("debug_file", "/dev/null"); // no resolution warnings on stderr
        api_ = std::move(api);
    }

    std::mutex mutex_;
    std::unique_ptr<tesseract::TessBaseAPI> api_;
};

// The running program's folder (from the kernel, so that it needs no application object).
QString programDir() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

QString trimmedText(const char* utf8) {
    return QString::fromUtf8(utf8).trimmed();
}

// Every text line Tesseract found in its current image or rectangle, in its order; boxes are in
// the coordinates of the whole image. False when recognition fails.
bool collectLines(tesseract::TessBaseAPI& api, std::vector<TextFragment>& out) {
    if (api.Recognize(nullptr) != 0)
        return false;
    const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return true;
    do {
        if (it->Empty(tesseract::RIL_TEXTLINE))
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
            continue;
        const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        // Tesseract ends each line with a line break; a line without any character is skipped
        // like a reading without a candidate.
        const QString string = text ? trimmedText(text.get()) : QString();
        if (string.isEmpty())
            continue;
        out.push_back({{double(left), double(top), double(right - left), double(bottom - top)}, string.toStdString(),
                       std::nullopt});
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return true;
}

// Reads one crop of a line, dark letters on a light ground, scaled by `scale`, whose top-left
// corner is (x0, y0) in the picture; the fragments go to `out` in picture pixels. False when
// recognition fails.
bool readCrop(tesseract::TessBaseAPI& api, const QImage& crop, double scale, int x0, int y0,
              std::vector<TextFragment>& out) {
    QImage image = crop;
    if (scale != 1.0) {
        const int w = std::max(1, int(std::lround(crop.width() * scale)));
        const int h = std::max(1, int(std::lround(crop.height() * scale)));
        image = crop.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (image.isNull())
            throw std::bad_alloc();
    }
    api.SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
    std::vector<TextFragment> read;
    if (!collectLines(api, read))
        return false;
    const double sx = double(crop.width()) / image.width();
    const double sy = double(crop.height()) / image.height();
    for (auto& fragment : read) {
        fragment.rect = {x0 + fragment.rect.x * sx, y0 + fragment.rect.y * sy, fragment.rect.width * sx,
                         fragment.rect.height * sy};
        out.push_back(std::move(fragment));
    }
    return true;
}

// Reads straightened line i on the grey levels resampled level under it (see
// straightReadingRegion), its remaining lean taken out as for any line; the fragments go to
// `out` marked as read on that line, each placed in the picture by its middle. False when
// recognition fails.
bool readStraightLine(tesseract::TessBaseAPI& api, const GrayRaster& picture, bool lightOnDark,
                      const std::vector<RefLine>& lines, std::size_t i, std::vector<TextFragment>& out) {
    const MatchEngine::Straightened& level = *lines[i].straight;
    const ReadingRegion r = straightReadingRegion(lines, i);
    const auto grey = MatchEngine::straightGray(level, picture, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    if (!grey)
        return true;
    const QImage crop = readingCrop(*grey, lightOnDark, {0, 0, int(grey->w), int(grey->h)},
                                    readingShear(lineSlant(level.mask)));
    if (crop.isNull())
        return true;
    std::vector<TextFragment> read;
    const int pad = (crop.width() - int(grey->w)) / 2;
    if (!readCrop(api, crop, readingScale(double(level.mask.h)), r.x0 - pad, r.y0, read))
        return false;
    for (auto& fragment : read) {
        const auto& f = fragment.rect;
        const auto middle = MatchEngine::toPicture(level, f.x + f.width / 2, f.y + f.height / 2);
        fragment.rect = {middle.x - f.width / 2, middle.y - f.height / 2, f.width, f.height};
        fragment.line = i;
        out.push_back(std::move(fragment));
    }
    return true;
}

// The fragments' strings ordered by left edge (stable), joined with one space and trimmed.
std::string joinedText(std::vector<const TextFragment*> fragments) {
    std::stable_sort(fragments.begin(), fragments.end(),
                     [](const TextFragment* a, const TextFragment* b) { return a->rect.x < b->rect.x; });
    QString text;
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        if (i > 0)
            text += u' ';
        text += QString::fromStdString(fragments[i]->text);
    }
    return text.trimmed().toStdString();
}

} // namespace

ReadingRegion readingRegion(const std::vector<RefLine>& lines, std::size_t i, std::int64_t w, std::int64_t h) {
    const auto& box = lines[i].box;
    const double margin = std::max(4.0, std::round(0.25 * box.height));
    double top = box.y - margin;
    double bottom = box.y + box.height + margin;
    // A neighbour much thinner than the line and close to it is a row of marks the segmentation
    // set apart (the accents over capitals, the dots of i and j): it is read with the line.
    const auto marksOf = [&](const MatchEngine::Rect& other, double gap) {
        return other.height <= 0.4 * box.height && gap <= 0.5 * box.height;
    };
    if (i > 0) {
        const auto& above = lines[i - 1].box;
        const double gap = box.y - (above.y + above.height);
        if (marksOf(above, gap))
            top = std::min(top, above.y - std::max(2.0, std::round(0.1 * box.height)));
        else
            top = std::max(top, box.y - std::max(0.0, std::floor(gap / 2)));
    }
    if (i + 1 < lines.size()) {
        const auto& below = lines[i + 1].box;
        const double gap = below.y - (box.y + box.height);
        if (marksOf(below, gap))
            bottom = std::max(bottom, below.y + below.height + std::max(2.0, std::round(0.1 * box.height)));
        else
            bottom = std::min(bottom, box.y + box.height + std::max(0.0, std::floor(gap / 2)));
    }
    const auto clampTo = [](double v, std::int64_t hi) { return int(std::clamp(v, 0.0, double(hi))); };
    return {clampTo(box.x - margin, w), clampTo(top, h), clampTo(box.x + box.width + margin, w), clampTo(bottom, h)};
}

ReadingRegion straightReadingRegion(const std::vector<RefLine>& lines, std::size_t i) {
    const MatchEngine::Straightened& level = *lines[i].straight;
    const double w = double(level.mask.w), h = double(level.mask.h);
    const double margin = std::max(4.0, std::round(0.25 * h));
    double top = -margin;
    double bottom = h + margin;
    // Rows of this line's grid that a neighbour's ink covers over this line's length (every
    // n-th pixel of a large neighbour is enough); absent when none of it lies there.
    const auto rowsOf = [&](const RefLine& other) -> std::optional<std::pair<double, double>> {
        const MatchEngine::Mask& m = other.mask;
        const auto every = std::max<std::int64_t>(1, std::int64_t(std::sqrt(double(m.w * m.h) / 65536.0)));
        double lo = 1e300, hi = -1e300;
        for (std::int64_t y = 0; y < m.h; y += every)
            for (std::int64_t x = 0; x < m.w; x += every) {
                if (!m.d[std::size_t(y * m.w + x)])
                    continue;
                const auto p = MatchEngine::fromPicture(level, other.box.x + double(x) + 0.5, other.box.y + double(y) + 0.5);
                if (p.x < 0 || p.x > w || !std::isfinite(p.y))
                    continue;
                lo = std::min(lo, p.y - 0.5);
                hi = std::max(hi, p.y + 0.5);
            }
        if (lo > hi)
            return std::nullopt;
        return std::pair{lo, hi};
    };
    // As readingRegion: a thin neighbour close by is a row of marks, read with the line.
    const auto marks = [&](double height, double gap) { return height <= 0.4 * h && gap <= 0.5 * h; };
    if (i > 0) {
        if (const auto above = rowsOf(lines[i - 1])) {
            const double gap = -above->second;
            if (marks(above->second - above->first, gap))
                top = std::min(top, above->first - std::max(2.0, std::round(0.1 * h)));
            else
                top = std::max(top, -std::max(0.0, std::floor(gap / 2)));
        }
    }
    if (i + 1 < lines.size()) {
        if (const auto below = rowsOf(lines[i + 1])) {
            const double gap = below->first - h;
            if (marks(below->second - below->first, gap))
                bottom = std::max(bottom, below->second + std::max(2.0, std::round(0.1 * h)));
            else
                bottom = std::min(bottom, h + std::max(0.0, std::floor(gap / 2)));
        }
    }
    return {int(-margin), int(std::floor(top)), int(w + margin), int(std::ceil(bottom))};
}

double readingScale(double lineHeight) {
    return lineHeight > 0 ? std::min(8.0, readingLineHeight / lineHeight) : 1.0;
}

double lineSlant(const MatchEngine::Mask& mask) {
    if (mask.w <= 0 || mask.h <= 0 || mask.d.size() != std::size_t(mask.w * mask.h))
        return 0;
    // The lean does not depend on the size: a tall line is measured on every n-th pixel of every
    // n-th row, as if at most 2 x 96 rows tall, which keeps the work and memory small on huge
    // pictures. The ink's pixels are taken once, in those units, as (column, row) pairs.
    const std::int64_t every = std::max<std::int64_t>(1, mask.h / 96);
    const std::int64_t w = (mask.w + every - 1) / every;
    const std::int64_t h = (mask.h + every - 1) / every;
    std::vector<std::pair<std::int32_t, std::int32_t>> ink;
    for (std::int64_t y = 0; y < h; ++y) {
        const std::uint8_t* row = mask.d.data() + y * every * mask.w;
        for (std::int64_t x = 0; x < w; ++x)
            if (row[x * every])
                ink.emplace_back(std::int32_t(x), std::int32_t(y));
    }
    if (ink.empty())
        return 0;
    constexpr int firstStep = -8, lastStep = 24;
    constexpr double step = 0.025;
    const double centre = double(h - 1) / 2;
    // Room on both sides for the largest shift, plus one column for the linear split.
    const auto margin = std::int64_t(std::ceil(lastStep * step * (centre + 1))) + 1;
    std::vector<double> columns(std::size_t(w + 2 * margin + 1));
    double best = 0, bestPeak = -1;
    for (int k = firstStep; k <= lastStep; ++k) {
        const double shear = k * step;
        std::fill(columns.begin(), columns.end(), 0.0);
        // Each pixel moves by shear x (row - centre) and is split between the two columns it
        // then straddles, so that the profile changes smoothly with the shear.
        for (const auto& [x, y] : ink) {
            const double at = double(x + margin) + shear * (double(y) - centre);
            const double left = std::floor(at);
            const auto column = std::size_t(left);
            columns[column] += 1 - (at - left);
            columns[column + 1] += at - left;
        }
        double peak = 0;
        for (const double count : columns)
            peak += count * count;
        // Ties (a line of ink without any lean to find) keep the shear closest to upright.
        if (peak > bestPeak * (1 + 1e-9) || (peak >= bestPeak * (1 - 1e-9) && std::abs(shear) < std::abs(best))) {
            bestPeak = peak;
            best = shear;
        }
    }
    return best;
}

double readingShear(double slant) {
    return std::abs(slant) < 0.1 ? 0.0 : 0.7 * slant;
}

QImage readingCrop(const GrayRaster& picture, bool lightOnDark, const ReadingRegion& region, double shear) {
    const int cw = region.x1 - region.x0;
    const int ch = region.y1 - region.y0;
    if (cw <= 0 || ch <= 0 || picture.w <= 0 || picture.px.size() != std::size_t(picture.w * picture.h))
        return {};
    const auto at = [&](int x, int y) {
        return picture.px[std::size_t(region.y0 + y) * std::size_t(picture.w) + std::size_t(region.x0 + x)];
    };
    const double centre = double(ch - 1) / 2;
    const int pad = shear == 0 ? 0 : int(std::ceil(std::abs(shear) * centre));
    QImage crop(cw + 2 * pad, ch, QImage::Format_Grayscale8);
    if (crop.isNull())
        throw std::bad_alloc();
    // The ground beside the region: the median of the region's border pixels.
    std::uint8_t ground = 0;
    if (pad > 0) {
        std::vector<std::uint8_t> border;
        for (int x = 0; x < cw; ++x) {
            border.push_back(at(x, 0));
            border.push_back(at(x, ch - 1));
        }
        for (int y = 0; y < ch; ++y) {
            border.push_back(at(0, y));
            border.push_back(at(cw - 1, y));
        }
        std::nth_element(border.begin(), border.begin() + std::ptrdiff_t(border.size() / 2), border.end());
        ground = border[border.size() / 2];
    }
    for (int y = 0; y < ch; ++y) {
        std::uint8_t* dst = crop.scanLine(y);
        const double shift = shear * (double(y) - centre) + pad;
        for (int x = 0; x < crop.width(); ++x) {
            std::uint8_t value;
            if (pad == 0) {
                value = at(x, y);
            } else {
                // The region's column that lands on this crop column once the row is moved.
                const double from = double(x) - shift;
                const double left = std::floor(from);
                const auto i = int(left);
                const double f = from - left;
                const auto sample = [&](int c) { return c >= 0 && c < cw ? double(at(c, y)) : double(ground); };
                value = std::uint8_t(std::lround((1 - f) * sample(i) + f * sample(i + 1)));
            }
            dst[x] = lightOnDark ? std::uint8_t(255 - value) : value;
        }
    }
    return crop;
}

const QStringList& recognitionLanguages() {
    static const QStringList languages = {QStringLiteral("fra"), QStringLiteral("eng")};
    return languages;
}

std::optional<QString> findModelFolder(const QString& chosen, const QString& programDir, const QString& buildDir) {
    const auto holdsModels = [](const QString& folder) {
        const QDir dir(folder);
        return std::all_of(recognitionLanguages().begin(), recognitionLanguages().end(), [&](const QString& language) {
            const QFileInfo file(dir.filePath(language + QStringLiteral(".traineddata")));
            return file.isFile() && file.size() > 0;
        });
    };
    const auto found = [&](const QString& folder) -> std::optional<QString> {
        if (!holdsModels(folder))
            return std::nullopt;
        return QDir(folder).absolutePath();
    };
    if (!chosen.isEmpty())
        return found(chosen);
    if (programDir.isEmpty())
        return std::nullopt;
    const QString relative = QStringLiteral("share/glyphwick/tessdata");
    if (auto installed = found(QDir(programDir).filePath(QStringLiteral("../") + relative)))
        return installed;
    // A program run from its build tree reads the models that tree's build copied.
    const QString build = QDir::cleanPath(buildDir);
    const QString program = QDir::cleanPath(programDir);
    if (!buildDir.isEmpty() && (program == build || program.startsWith(build + u'/')))
        return found(QDir(build).filePath(relative));
    return std::nullopt;
}

bool recognitionAvailable() {
    auto& recogniser = Recogniser::shared();
    const std::lock_guard guard(recogniser.mutex());
    return recogniser.api() != nullptr;
}

std::vector<RefLine> assignFragments(std::vector<RefLine> lines, const std::vector<TextFragment>& fragments) {
    for (auto& line : lines) {
        const double lineTop = line.box.y;
        const double lineBottom = line.box.y + line.box.height;
        std::vector<const TextFragment*> matches;
        for (const auto& fragment : fragments) {
            const double top = fragment.rect.y;
            const double bottom = fragment.rect.y + fragment.rect.height;
            const double overlap = std::min(bottom, lineBottom) - std::max(top, lineTop);
            if (overlap > 0.45 * std::min(fragment.rect.height, line.box.height))
                matches.push_back(&fragment);
        }
        line.text = joinedText(std::move(matches));
    }
    return lines;
}

std::optional<std::vector<TextFragment>> readTextFragments(const GrayRaster& picture, bool lightOnDark,
                                                           const std::vector<RefLine>& lines, RecognitionRegion region) {
    if (picture.w <= 0 || picture.h <= 0 || picture.px.size() != std::size_t(picture.w * picture.h) ||
        picture.w > std::numeric_limits<int>::max() || picture.h > std::numeric_limits<int>::max())
        return std::nullopt;
    auto& recogniser = Recogniser::shared();
    const std::lock_guard guard(recogniser.mutex());
    try {
        tesseract::TessBaseAPI* api = recogniser.api();
        if (!api)
            return std::nullopt;
        std::vector<TextFragment> fragments;
        bool ok = true;
        if (region == RecognitionRegion::wholePicture) {
            {
                // Tesseract copies the image it is given, so the inverted copy lives only this long.
                std::vector<std::uint8_t> inverted;
                const std::uint8_t* px = picture.px.data();
                if (lightOnDark) {
                    inverted.resize(picture.px.size());
                    std::transform(picture.px.begin(), picture.px.end(), inverted.begin(),
                                   [](std::uint8_t v) { return std::uint8_t(255 - v); });
                    px = inverted.data();
                }
                api->SetImage(px, int(picture.w), int(picture.h), 1, int(picture.w));
            }
            api->SetPageSegMode(tesseract::PSM_AUTO);
            ok = collectLines(*api, fragments);
        } else {
            // Raw line: no layout analysis inside the box, which the segmentation already did.
            // Each line is cropped and scaled on its own, so that small and huge lettering
            // reach the recogniser at the size it reads best.
            api->SetPageSegMode(tesseract::PSM_RAW_LINE);
            for (std::size_t i = 0; ok && i < lines.size(); ++i) {
                if (lines[i].straight) {
                    ok = readStraightLine(*api, picture, lightOnDark, lines, i, fragments);
                    continue;
                }
                const ReadingRegion r = readingRegion(lines, i, picture.w, picture.h);
                if (r.x1 <= r.x0 || r.y1 <= r.y0)
                    continue;
                const QImage grey = readingCrop(picture, lightOnDark, r, readingShear(lineSlant(lines[i].mask)));
                if (grey.isNull())
                    continue;
                // A straightened crop is wider by the same amount on both sides.
                const int x0 = r.x0 - (grey.width() - (r.x1 - r.x0)) / 2;
                ok = readCrop(*api, grey, readingScale(lines[i].box.height), x0, r.y0, fragments);
            }
        }
        api->Clear();
        if (!ok)
            return std::nullopt;
        return fragments;
    } catch (...) { // out of memory inside the recogniser: no reading
        if (auto* api = recogniser.api())
            api->Clear();
        return std::nullopt;
    }
}

std::vector<RefLine> recognizeText(const GrayRaster& picture, bool lightOnDark, std::vector<RefLine> lines,
                                   RecognitionRegion region) {
    const auto fragments = readTextFragments(picture, lightOnDark, lines, region);
    if (!fragments || fragments->empty())
        return lines;
    std::vector<TextFragment> others;
    std::vector<std::vector<const TextFragment*>> own(lines.size());
    for (const auto& fragment : *fragments) {
        if (fragment.line && *fragment.line < lines.size())
            own[*fragment.line].push_back(&fragment);
        else if (!fragment.line)
            others.push_back(fragment);
    }
    lines = assignFragments(std::move(lines), others);
    if (region == RecognitionRegion::eachLine)
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].straight)
                lines[i].text = joinedText(std::move(own[i]));
    return lines;
}

} // namespace Glyphwick
