/*
 * Keeps the state of the main window's model and announces changes to it: a setter here compares
 * the new value with the stored one, returns if they are equal, and otherwise stores first and
 * emits after, so that a slot reading the getter sees the new value. The font catalogue is built
 * in two steps, the installed faces first and then the font folders as their readings come back,
 * and each rebuild publishes its counts. The same code binds the matching engine's functions into
 * the table of calls a scan uses. Scan settings are only stored here; a scan takes them when it
 * starts.
 */
#include "model/ScanModel.h"

#include "engine/refine.h"
#include "engine/same_shapes.h"
#include "engine/sample.h"

#include "model/StatusText.h"

namespace Glyphwick {
namespace {

// Decides whether setLines has anything to publish. Only the fields named here count, so a list
// that differs in some other field of RefLine is dropped as unchanged; a new field that should
// reach the views has to be added.
bool sameLine(const MatchEngine::RefLine& a, const MatchEngine::RefLine& b) {
    return a.id == b.id && a.text == b.text && a.enabled == b.enabled && a.box == b.box && a.mask == b.mask;
}

// The face's file and index are compared beside Face's own ==, so the same face coming from
// another file counts as a change whatever that operator covers. Numbers are compared exactly,
// with no tolerance.
bool sameResult(const MatchEngine::MatchResult& a, const MatchEngine::MatchResult& b) {
    return a.face == b.face && a.face.file == b.face.file && a.face.index == b.face.index && a.score == b.score &&
           a.perLine == b.perLine && a.shear == b.shear && a.widthRatio == b.widthRatio && a.likeness == b.likeness &&
           a.weightRatio == b.weightRatio && a.sameShapesAs == b.sameShapesAs && a.tracking == b.tracking &&
           a.lineTracking == b.lineTracking && a.lineUnkerned == b.lineUnkerned;
}

template <class T, class Same>
bool sameList(const std::vector<T>& a, const std::vector<T>& b, Same same) {
    // The form of std::equal with both ends returns false for lists of different lengths instead
    // of reading past the shorter one. Order counts, and two empty lists are equal, so clearing an
    // empty list emits nothing.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

} // namespace

ScanEngine ScanEngine::standard() {
    // The functions are matched to ScanEngine's members by position alone, so their order has to
    // follow the declaration: faces, catalogue, rank, overlay, refine, per-line ranking, same
    // shapes, shown lines.
    return {
        [] { return MatchEngine::listInstalledFaces(); },
        [](const auto& sources) { return MatchEngine::catalogueOf(sources); },
        [](const auto& lines, const auto& faces, const auto& onProgress, const auto& isCancelled,
           const auto& options) { return MatchEngine::rank(lines, faces, onProgress, isCancelled, options); },
        [](const auto& line, const auto& face, std::int64_t height, double shear, double tracking, bool kerned,
           bool apart) { return MatchEngine::overlayImage(line, face, height, shear, tracking, kerned, apart); },
        [](const auto& lines, const auto& gray, auto results, const auto& weights, auto& measured,
           const auto& outlines) {
            // The engine takes its two memos by pointer, the table by reference, so a caller
            // through the table has to supply both. The results are passed by value and moved on,
            // which spares a copy of the list.
            return MatchEngine::refine(lines, gray, std::move(results), weights, &measured, &outlines);
        },
        [](const auto& lines, const auto& faces, const auto& onProgress, const auto& isCancelled, const auto& options) {
            return MatchEngine::rankLines(lines, faces, onProgress, isCancelled, options);
        },
        [](const auto& lines, auto results, auto& drawn, const auto& outlines) {
            // The {} fills the one parameter that the table's signature has no place for with its
            // default value.
            return MatchEngine::groupSameShapes(lines, std::move(results), {}, &drawn, &outlines);
        },
        [](const auto& lines, const auto& options) {
            // The window is worked out from the rank options, so the caller has to pass the ones
            // its scan ran with; other options could cut a long line at words the scan did not
            // compare.
            return MatchEngine::windowedLines(lines, MatchEngine::textBudget(options).fine);
        },
    };
}

// Joins the sources end to end without sorting or removing repeats: sources {A, B} and {B} give A,
// B, B.
std::vector<MatchEngine::Face>
ScanEngine::inGivenOrder(const std::vector<std::span<const MatchEngine::ListedFace>>& sources) {
    std::vector<MatchEngine::Face> faces;
    for (const auto& source : sources)
        for (const auto& listed : source)
            faces.push_back(listed.face);
    return faces;
}

ScanModel::ScanModel(QObject* parent) : ScanModel(ScanEngine::standard(), parent) {}

// The defaults are written straight to the members, so no change signal fires during construction.
// RankOptions fields not set here (sample, words, halfSlants) keep that struct's own defaults. No
// face is listed until ensureFaces is called.
ScanModel::ScanModel(ScanEngine engine, QObject* parent)
    : QObject(parent), engine_(std::move(engine)), statusText_(StatusText::initial()),
      fontFolders_(new FontFolders(FontFolders::defaultSettingsFile(), FontFolders::defaultCacheDir(), this)) {
    // The spacing search, drawings at the picture's size (hinted too), the keystone search and fit
    // (its second round too), the unkerned and blurred drawings (of straightened lines too), the
    // letter-spaced drawings with their letters apart, the slant climb, the misread lines (at
    // their ends too) and the view search are on in a new scan: measured on the stress and public sets (README). The
    // engine's own default stays the plain comparison.
    rankOptions_.spacing = true;
    rankOptions_.pictureSize = true;
    rankOptions_.hinted = true;
    rankOptions_.keystoneSearch = true;
    rankOptions_.keystoneFit = true;
    rankOptions_.keystoneRefit = true;
    rankOptions_.fitChoosesFaces = true;
    rankOptions_.unkerned = true;
    rankOptions_.lettersApart = true;
    // The keystone fit fits small lines (body text) too: leaving them cost the paragraphs a first
    // place (README, "Keystone fit").
    rankOptions_.fitSmallLines = true;
    rankOptions_.fitLevelSmallLines = true;
    // Its choice of faces and its refit only where it changed larger lines: on body text they
    // cost a paragraph about a sixth of its scan (README, "Keystone fit").
    rankOptions_.smallLinesFitFurther = false;
    rankOptions_.blurred = true;
    rankOptions_.blurredStraightened = true;
    // A blurred line's stroke weight measured on drawings blurred as much (README, "Blurred stroke
    // weight").
    refineWeights_.blurredStrokes = true;
    rankOptions_.climbSlants = true;
    rankOptions_.misreads = true;
    rankOptions_.misreadEnds = true;
    rankOptions_.viewSearch = true;
    // The binarisation's whole strokes as measured (README, "Whole strokes": off, it did not pay
    // on pictures it was not looked at on).
    options_.wholeStrokes = wholeStrokesByDefault;
    // A folder read or removed changes the catalogue, once it has been built.
    connect(fontFolders_, &FontFolders::folderRead, this, [this] {
        // Without this check, a folder read before ensureFaces would fill faces_ with folder faces
        // alone, and ensureFaces, finding the list not empty, would return without ever listing
        // the installed ones.
        if (installedListed_)
            rebuildCatalogue();
    });
    connect(fontFolders_, &FontFolders::folderRemoved, this, [this] {
        if (installedListed_)
            rebuildCatalogue();
    });
}

// Does not wait for the worker. performScan is static and holds the flag through a shared pointer
// and the model through a QPointer, so it can outlast this object.
ScanModel::~ScanModel() {
    // A worker that has not started yet does nothing; a running one winds down, and its queued
    // progress and completion find no model.
    cancelFlag_->abandon();
}

void ScanModel::ensureFaces() {
    // Tests the catalogue and not installedListed_, so a call that ended with no faces at all is
    // tried again in full by the next one.
    if (!faces_.empty())
        return;
    installed_ = engine_.installedFaces();
    // Set before the folders are loaded, so that a folder reported from then on finds the flag up
    // and rebuilds the catalogue.
    installedListed_ = true;
    fontFolders_->load();
    // Publishes the installed faces now, without waiting for the folders still being read.
    rebuildCatalogue();
}

void ScanModel::rebuildCatalogue() {
    // These are views, not copies: the lists behind them must stay unchanged until the catalogue
    // call below returns. The installed faces go in first, as the catalogue function expects.
    std::vector<std::span<const MatchEngine::ListedFace>> sources{installed_};
    // A folder still being read is left out here; its folderRead signal brings another rebuild
    // that takes it in.
    for (const auto& folder : fontFolders_->folders())
        if (!folder.reading)
            sources.emplace_back(folder.scan.faces);
    // Replaces the whole list. A scan already running is not disturbed, since performScan received
    // its faces by value.
    faces_ = engine_.catalogue(sources);
    // Counted in the finished catalogue and not summed over the folders, so both numbers describe
    // the same list: 203 faces of which 3 are not installed publish 203 and 3.
    const auto fromFolders = std::count_if(faces_.begin(), faces_.end(), [](const auto& f) { return !f.installed; });
    setFaceCount(qsizetype(faces_.size()), qsizetype(fromFolders));
}

// ---- setters: each signal fires once per real change ----

void ScanModel::setLines(std::vector<MatchEngine::RefLine> lines) {
    // Has to come before the move below, which leaves the argument without its contents.
    if (sameList(lines_, lines, sameLine))
        return;
    lines_ = std::move(lines);
    Q_EMIT linesChanged();
}

void ScanModel::setLineText(qsizetype index, const QString& text) {
    // An index outside the list is ignored: with 3 lines, -1 and 3 both return here. Negative
    // values are caught before the cast to an unsigned type.
    if (index < 0 || std::size_t(index) >= lines_.size())
        return;
    std::string utf8 = text.toStdString();
    if (lines_[std::size_t(index)].text == utf8)
        return;
    lines_[std::size_t(index)].text = std::move(utf8);
    Q_EMIT linesChanged();
}

void ScanModel::setLineEnabled(qsizetype index, bool enabled) {
    // The range tests stand first so that the line is read only at a valid index.
    if (index < 0 || std::size_t(index) >= lines_.size() || lines_[std::size_t(index)].enabled == enabled)
        return;
    lines_[std::size_t(index)].enabled = enabled;
    if (extracting_) {
        const MatchEngine::Rect& box = lines_[std::size_t(index)].box;
        // Removing the box's earlier entry before adding the new one keeps one entry per box, with
        // the last choice: a line switched off and on again leaves just (box, true). The box
        // serves as the key because the lines are about to be replaced by newly found ones.
        std::erase_if(enabledWhileExtracting_, [&](const auto& set) { return set.first == box; });
        enabledWhileExtracting_.emplace_back(box, enabled);
    }
    Q_EMIT linesChanged();
}

void ScanModel::setOptions(const MatchEngine::ExtractOptions& options) {
    // Relies on the == of ExtractOptions: a field it did not compare could not be changed alone
    // through here. One signal serves all the properties that read a single option.
    if (options_ == options)
        return;
    options_ = options;
    Q_EMIT optionsChanged();
}

void ScanModel::setFilter(const QString& filter) {
    if (filter_ == filter)
        return;
    // Stored as typed; trimming and lower-casing belong to the filtering. "Serif " after "serif"
    // therefore emits although it selects the same names.
    filter_ = filter;
    Q_EMIT filterChanged();
}

void ScanModel::setLightOnDark(bool lightOnDark) {
    // Changes one field in a copy and hands it to setOptions, so the comparison and the signal
    // stay in one place. The three setters after this one do the same.
    auto options = options_;
    options.lightOnDark = lightOnDark;
    setOptions(options);
}

void ScanModel::setThresholdBias(double bias) {
    auto options = options_;
    options.thresholdBias = bias;
    setOptions(options);
}

void ScanModel::setRecover(qint64 radius) {
    auto options = options_;
    options.recover = radius;
    setOptions(options);
}

void ScanModel::setWholeStrokes(bool whole) {
    auto options = options_;
    options.wholeStrokes = whole;
    setOptions(options);
}

// Affects later scans only. The percentages on show follow resultsRefined_, which tells how the
// present results were made, so switching this does not change their meaning.
void ScanModel::setRefineResults(bool refine) {
    if (refineResults_ == refine)
        return;
    refineResults_ = refine;
    Q_EMIT refineResultsChanged();
}

// Lines already found stay as they are until the next extraction reads the switch.
void ScanModel::setStraightenLines(bool straighten) {
    if (straightenLines_ == straighten)
        return;
    straightenLines_ = straighten;
    Q_EMIT straightenLinesChanged();
}

// This setter and the others that write to rankOptions_ leave a running scan alone, because it
// works on the options it was started with.
void ScanModel::setSampleLongText(bool sample) {
    if (rankOptions_.sample == sample)
        return;
    rankOptions_.sample = sample;
    Q_EMIT sampleLongTextChanged();
}

void ScanModel::setSpacingAware(bool aware) {
    if (rankOptions_.spacing == aware)
        return;
    rankOptions_.spacing = aware;
    Q_EMIT spacingAwareChanged();
}

void ScanModel::setCompareWords(bool words) {
    if (rankOptions_.words == words)
        return;
    rankOptions_.words = words;
    Q_EMIT compareWordsChanged();
}

void ScanModel::setDrawAtPictureSize(bool draw) {
    if (rankOptions_.pictureSize == draw)
        return;
    rankOptions_.pictureSize = draw;
    Q_EMIT drawAtPictureSizeChanged();
}

void ScanModel::setDrawHinted(bool hinted) {
    if (rankOptions_.hinted == hinted)
        return;
    rankOptions_.hinted = hinted;
    Q_EMIT drawHintedChanged();
}

void ScanModel::setSearchKeystones(bool search) {
    if (rankOptions_.keystoneSearch == search)
        return;
    rankOptions_.keystoneSearch = search;
    Q_EMIT searchKeystonesChanged();
}

// Leaves the refit and the choice of faces as they stand, though both act only along with the fit;
// switching the fit back on finds them as the user left them.
void ScanModel::setFitKeystones(bool fit) {
    if (rankOptions_.keystoneFit == fit)
        return;
    rankOptions_.keystoneFit = fit;
    Q_EMIT fitKeystonesChanged();
}

void ScanModel::setRefitKeystones(bool refit) {
    if (rankOptions_.keystoneRefit == refit)
        return;
    rankOptions_.keystoneRefit = refit;
    Q_EMIT refitKeystonesChanged();
}

void ScanModel::setFitChoosesFaces(bool choose) {
    if (rankOptions_.fitChoosesFaces == choose)
        return;
    rankOptions_.fitChoosesFaces = choose;
    Q_EMIT fitChoosesFacesChanged();
}

void ScanModel::setSearchViews(bool view) {
    if (rankOptions_.viewSearch == view)
        return;
    rankOptions_.viewSearch = view;
    Q_EMIT searchViewsChanged();
}

void ScanModel::setDrawUnkerned(bool unkerned) {
    if (rankOptions_.unkerned == unkerned)
        return;
    rankOptions_.unkerned = unkerned;
    Q_EMIT drawUnkernedChanged();
}

void ScanModel::setFitSmallLines(bool fit) {
    if (rankOptions_.fitSmallLines == fit)
        return;
    rankOptions_.fitSmallLines = fit;
    Q_EMIT fitSmallLinesChanged();
}

void ScanModel::setFitLevelSmallLines(bool fit) {
    if (rankOptions_.fitLevelSmallLines == fit)
        return;
    rankOptions_.fitLevelSmallLines = fit;
    Q_EMIT fitLevelSmallLinesChanged();
}

void ScanModel::setFitSmallLinesFurther(bool further) {
    if (rankOptions_.smallLinesFitFurther == further)
        return;
    rankOptions_.smallLinesFitFurther = further;
    Q_EMIT fitSmallLinesFurtherChanged();
}

void ScanModel::setDrawLettersApart(bool apart) {
    if (rankOptions_.lettersApart == apart)
        return;
    rankOptions_.lettersApart = apart;
    Q_EMIT drawLettersApartChanged();
}

void ScanModel::setHalfStepSlants(bool half) {
    if (rankOptions_.halfSlants == half)
        return;
    rankOptions_.halfSlants = half;
    Q_EMIT halfStepSlantsChanged();
}

void ScanModel::setClimbSlants(bool climb) {
    if (rankOptions_.climbSlants == climb)
        return;
    rankOptions_.climbSlants = climb;
    Q_EMIT climbSlantsChanged();
}

void ScanModel::setAllowMisreads(bool allow) {
    if (rankOptions_.misreads == allow)
        return;
    rankOptions_.misreads = allow;
    Q_EMIT allowMisreadsChanged();
}

// Stored even while misreads are off, when it has no effect.
void ScanModel::setAllowMisreadEnds(bool allow) {
    if (rankOptions_.misreadEnds == allow)
        return;
    rankOptions_.misreadEnds = allow;
    Q_EMIT allowMisreadEndsChanged();
}

void ScanModel::setDrawBlurredStraightened(bool blurred) {
    if (rankOptions_.blurredStraightened == blurred)
        return;
    rankOptions_.blurredStraightened = blurred;
    Q_EMIT drawBlurredStraightenedChanged();
}

// Writes to the refine weights, not the rank options, so it matters only to scans that refine
// their results.
void ScanModel::setMeasureBlurredStrokes(bool blurred) {
    if (refineWeights_.blurredStrokes == blurred)
        return;
    refineWeights_.blurredStrokes = blurred;
    Q_EMIT measureBlurredStrokesChanged();
}

void ScanModel::setDrawBlurred(bool blurred) {
    if (rankOptions_.blurred == blurred)
        return;
    rankOptions_.blurred = blurred;
    Q_EMIT drawBlurredChanged();
}

void ScanModel::setSourceImage(const QImage& image) {
    // QImage compares contents, so setting an identical picture again emits nothing. hasPicture
    // shares this signal because it is derived from the same image.
    if (sourceImage_ == image)
        return;
    sourceImage_ = image;
    Q_EMIT sourceImageChanged();
}

void ScanModel::setMaskPreview(const QImage& image) {
    if (maskPreview_ == image)
        return;
    maskPreview_ = image;
    Q_EMIT maskPreviewChanged();
}

void ScanModel::setResults(std::vector<MatchEngine::MatchResult> results) {
    // A scan that ends with exactly the results already shown emits no resultsChanged, so this
    // signal cannot serve as a sign that a scan has finished.
    if (sameList(results_, results, sameResult))
        return;
    results_ = std::move(results);
    Q_EMIT resultsChanged();
}

void ScanModel::setOverlays(OverlayMap overlays) {
    if (overlays_ == overlays)
        return;
    overlays_ = std::move(overlays);
    Q_EMIT overlaysChanged();
}

void ScanModel::setScanning(bool scanning) {
    if (scanning_ == scanning)
        return;
    scanning_ = scanning;
    Q_EMIT scanningChanged();
}

void ScanModel::setProgress(double progress) {
    // Two reports of the same fraction, such as 5 of 10 twice, emit once.
    if (progress_ == progress)
        return;
    progress_ = progress;
    Q_EMIT progressChanged();
}

void ScanModel::setStatusText(const QString& text) {
    if (statusText_ == text)
        return;
    statusText_ = text;
    Q_EMIT statusTextChanged();
}

void ScanModel::setFaceCount(qsizetype count, qsizetype fromFolders) {
    // Either count changing emits the one signal both properties share. A rebuild that swaps faces
    // but keeps both counts emits nothing, so the signal tells of the numbers and not of the
    // catalogue's contents.
    if (faceCount_ == count && folderFaceCount_ == fromFolders)
        return;
    faceCount_ = count;
    folderFaceCount_ = fromFolders;
    Q_EMIT faceCountChanged();
}

} // namespace Glyphwick
