#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/catalogue.h"
#include "engine/line_rankings.h"
#include "engine/overlay.h"
#include "engine/raster.h"
#include "engine/refine.h"
#include "engine/same_shapes.h"
#include "engine/score.h"
#include "model/CancelFlag.h"
#include "model/FontFolders.h"
#include "model/Picture.h"

class QMimeData;

namespace Glyphwick {

// Overlay pictures of a scan's best results: for each face's PostScript name, one picture per
// compared line that has one, in line order.
using OverlayMap = QHash<QString, QList<QImage>>;

// The engine operations a scan calls. The model uses the matching engine's; tests hand in
// their own to drive a scan step by step.
struct ScanEngine {
    // The installed faces with what orders them, and one catalogue from those and the font
    // folders' faces (installed first), in the catalogue's order.
    std::function<std::vector<MatchEngine::ListedFace>()> installedFaces;
    std::function<std::vector<MatchEngine::Face>(const std::vector<std::span<const MatchEngine::ListedFace>>&)>
        catalogue;
    std::function<std::vector<MatchEngine::MatchResult>(
        const std::vector<MatchEngine::RefLine>&, const std::vector<MatchEngine::Face>&,
        const MatchEngine::ProgressCallback&, const MatchEngine::CancelCheck&, const MatchEngine::RankOptions&)>
        rank;
    // A line's overlay picture: the line, the face, the picture's height, the shear, the
    // letter-spacing (em) the result was drawn with, whether it was drawn kerned, and whether
    // letter-spaced drawings are drawn with their letters apart (RankOptions::lettersApart).
    std::function<std::optional<MatchEngine::OverlayImage>(const MatchEngine::RefLine&, const MatchEngine::Face&,
                                                        std::int64_t, double, double, bool, bool)>
        overlayImage;
    // Re-orders the kept results by likeness; given the compared lines and the picture's grey
    // levels around them (boxes relative to that raster), the weights and measures to refine by,
    // the drawings measured by earlier calls of the scan and the outlines its ranking handed on.
    // Empty: results stay in rank's order.
    std::function<std::vector<MatchEngine::MatchResult>(
        const std::vector<MatchEngine::RefLine>&, const MatchEngine::GrayRaster&, std::vector<MatchEngine::MatchResult>,
        const MatchEngine::RefineWeights&, MatchEngine::DensityMemo&, const MatchEngine::OutlineMemo&)>
        refine;
    // Each line's own ranking beside the combined one (line_rankings.h). Empty: rank alone.
    std::function<MatchEngine::Ranking(const std::vector<MatchEngine::RefLine>&, const std::vector<MatchEngine::Face>&,
                                       const MatchEngine::ProgressCallback&, const MatchEngine::CancelCheck&,
                                       const MatchEngine::RankOptions&)>
        rankLines;
    // Marks the results with the same shapes as a better one (same_shapes.h), given the compared
    // lines, the drawings of earlier calls over those lines and the outlines the scan's ranking
    // handed on. Empty: no groups.
    std::function<std::vector<MatchEngine::MatchResult>(const std::vector<MatchEngine::RefLine>&,
                                                        std::vector<MatchEngine::MatchResult>, MatchEngine::ShapeMemo&,
                                                        const MatchEngine::OutlineMemo&)>
        groupSameShapes;
    // The compared lines as the results show them (overlays, refine and same-shapes stages): a
    // long line cut to the window of its words that the scan compared. Empty: the lines themselves.
    std::function<std::vector<MatchEngine::RefLine>(const std::vector<MatchEngine::RefLine>&,
                                                    const MatchEngine::RankOptions&)>
        shownLines;

    static ScanEngine standard();
    // A catalogue that keeps every face in the order given: for stand-in engines whose faces
    // come as they mean them.
    static std::vector<MatchEngine::Face> inGivenOrder(const std::vector<std::span<const MatchEngine::ListedFace>>& sources);
};

// The observable state behind the main window: the loaded picture and its grey raster, the
// detected lines with their texts, the extraction options, a scan's state and progress, the
// ranked results with their overlay pictures, and the status line. Every field is read and
// written on the main thread only; every operation runs there and reports trouble only through
// statusText. A scan runs on a worker thread and comes back to the main thread through queued
// calls. Picture intake and extraction do their work before returning, unless loadInBackground
// is set (the window sets it): then decoding, the grey raster, the silhouette and the text
// recognition run on a worker thread too, and their outcome is published on the main thread,
// in the same order, when they end; a newer load or extraction supersedes an older one.
class ScanModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QImage sourceImage READ sourceImage NOTIFY sourceImageChanged)
    Q_PROPERTY(QImage maskPreview READ maskPreview NOTIFY maskPreviewChanged)
    Q_PROPERTY(std::vector<MatchEngine::RefLine> lines READ lines WRITE setLines NOTIFY linesChanged)
    Q_PROPERTY(MatchEngine::ExtractOptions options READ options WRITE setOptions NOTIFY optionsChanged)
    Q_PROPERTY(std::vector<MatchEngine::MatchResult> results READ results NOTIFY resultsChanged)
    Q_PROPERTY(Glyphwick::OverlayMap overlays READ overlays NOTIFY overlaysChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    // The counts are int to QML, the integer type it knows (no count comes near its limit).
    Q_PROPERTY(int faceCount READ faceCount NOTIFY faceCountChanged)
    // Of faceCount, the faces that come from font folders only (not installed).
    Q_PROPERTY(int folderFaceCount READ folderFaceCount NOTIFY faceCountChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    // The options one by one, for controls bound to a single value.
    Q_PROPERTY(bool lightOnDark READ lightOnDark WRITE setLightOnDark NOTIFY optionsChanged)
    Q_PROPERTY(double thresholdBias READ thresholdBias WRITE setThresholdBias NOTIFY optionsChanged)
    Q_PROPERTY(qint64 recover READ recover WRITE setRecover NOTIFY optionsChanged)
    Q_PROPERTY(bool wholeStrokes READ wholeStrokes WRITE setWholeStrokes NOTIFY optionsChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY sourceImageChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY linesChanged)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY resultsChanged)
    Q_PROPERTY(bool refineResults READ refineResults WRITE setRefineResults NOTIFY refineResultsChanged)
    Q_PROPERTY(bool straightenLines READ straightenLines WRITE setStraightenLines NOTIFY straightenLinesChanged)
    Q_PROPERTY(bool rankEachLine READ rankEachLine WRITE setRankEachLine NOTIFY rankEachLineChanged)
    Q_PROPERTY(bool groupSameShapes READ groupSameShapes WRITE setGroupSameShapes NOTIFY groupSameShapesChanged)
    Q_PROPERTY(bool sampleLongText READ sampleLongText WRITE setSampleLongText NOTIFY sampleLongTextChanged)
    Q_PROPERTY(bool spacingAware READ spacingAware WRITE setSpacingAware NOTIFY spacingAwareChanged)
    Q_PROPERTY(bool compareWords READ compareWords WRITE setCompareWords NOTIFY compareWordsChanged)
    Q_PROPERTY(bool drawAtPictureSize READ drawAtPictureSize WRITE setDrawAtPictureSize NOTIFY drawAtPictureSizeChanged)
    Q_PROPERTY(bool drawHinted READ drawHinted WRITE setDrawHinted NOTIFY drawHintedChanged)
    Q_PROPERTY(bool searchKeystones READ searchKeystones WRITE setSearchKeystones NOTIFY searchKeystonesChanged)
    Q_PROPERTY(bool fitKeystones READ fitKeystones WRITE setFitKeystones NOTIFY fitKeystonesChanged)
    Q_PROPERTY(bool refitKeystones READ refitKeystones WRITE setRefitKeystones NOTIFY refitKeystonesChanged)
    Q_PROPERTY(bool fitChoosesFaces READ fitChoosesFaces WRITE setFitChoosesFaces NOTIFY fitChoosesFacesChanged)
    Q_PROPERTY(bool searchViews READ searchViews WRITE setSearchViews NOTIFY searchViewsChanged)
    Q_PROPERTY(bool drawUnkerned READ drawUnkerned WRITE setDrawUnkerned NOTIFY drawUnkernedChanged)
    Q_PROPERTY(bool fitSmallLines READ fitSmallLines WRITE setFitSmallLines NOTIFY fitSmallLinesChanged)
    Q_PROPERTY(bool fitLevelSmallLines READ fitLevelSmallLines WRITE setFitLevelSmallLines NOTIFY
                   fitLevelSmallLinesChanged)
    Q_PROPERTY(bool fitSmallLinesFurther READ fitSmallLinesFurther WRITE setFitSmallLinesFurther NOTIFY
                   fitSmallLinesFurtherChanged)
    Q_PROPERTY(bool drawLettersApart READ drawLettersApart WRITE setDrawLettersApart NOTIFY drawLettersApartChanged)
    Q_PROPERTY(bool drawBlurred READ drawBlurred WRITE setDrawBlurred NOTIFY drawBlurredChanged)
    Q_PROPERTY(bool drawBlurredStraightened READ drawBlurredStraightened WRITE setDrawBlurredStraightened NOTIFY
                   drawBlurredStraightenedChanged)
    Q_PROPERTY(bool climbSlants READ climbSlants WRITE setClimbSlants NOTIFY climbSlantsChanged)
    Q_PROPERTY(bool halfStepSlants READ halfStepSlants WRITE setHalfStepSlants NOTIFY halfStepSlantsChanged)
    Q_PROPERTY(bool measureBlurredStrokes READ measureBlurredStrokes WRITE setMeasureBlurredStrokes NOTIFY
                   measureBlurredStrokesChanged)
    Q_PROPERTY(bool allowMisreads READ allowMisreads WRITE setAllowMisreads NOTIFY allowMisreadsChanged)
    Q_PROPERTY(bool allowMisreadEnds READ allowMisreadEnds WRITE setAllowMisreadEnds NOTIFY allowMisreadEndsChanged)
    Q_PROPERTY(bool linesDiffer READ linesDiffer NOTIFY lineResultsChanged)
    Q_PROPERTY(QStringList lineLabels READ lineLabels NOTIFY lineResultsChanged)
    Q_PROPERTY(int shownLine READ shownLine WRITE setShownLine NOTIFY shownLineChanged)
    // A picture is being read in the background (loadInBackground): from the request to its
    // publication or failure.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The lines are being extracted again in the background (options changed, "Read again").
    Q_PROPERTY(bool extracting READ extracting NOTIFY extractingChanged)

public:
    // A scan keeps the first 120 ranked faces and draws the overlays of the first 60 (with
    // same-shapes groups: the faces of the first 120 groups, the overlays of the first 60).
    static constexpr std::size_t keptResults = 120;
    static constexpr std::size_t resultsWithOverlays = 60;

    explicit ScanModel(QObject* parent = nullptr);
    explicit ScanModel(ScanEngine engine, QObject* parent = nullptr);
    // A scan still running stops and its outcome is dropped.
    ~ScanModel() override;

    // ---- published fields ----
    const QImage& sourceImage() const { return sourceImage_; }      // null: none
    const QImage& maskPreview() const { return maskPreview_; }      // null: none
    const std::vector<MatchEngine::RefLine>& lines() const { return lines_; }
    // The picture the lines panel shows of a line: made with the line by the extraction (on its
    // worker when the model loads in the background), or, for a line the extraction did not
    // make, made now. Null when the line has no pixels.
    QImage linePicture(const MatchEngine::RefLine& line) const;
    // The compared silhouette of a line as a grey picture (ink white), scaled down (aspect kept,
    // smooth) to `linePictureHeight` pixels high when it is taller: the lines panel shows it at
    // half that height on a screen of one or two device pixels per point. Null when it has no
    // pixels. On any thread.
    static QImage makeLinePicture(const MatchEngine::RefLine& line);
    static constexpr int linePictureHeight = 44;
    // A new model's ExtractOptions::wholeStrokes (README, "Whole strokes"); the command line's too.
    static constexpr bool wholeStrokesByDefault = false;
    const MatchEngine::ExtractOptions& options() const { return options_; }
    const std::vector<MatchEngine::MatchResult>& results() const { return results_; }
    const OverlayMap& overlays() const { return overlays_; }
    bool scanning() const { return scanning_; }
    double progress() const { return progress_; }
    const QString& statusText() const { return statusText_; }
    qsizetype faceCount() const { return faceCount_; }
    qsizetype folderFaceCount() const { return folderFaceCount_; }
    const QString& filter() const { return filter_; }
    // Whether a scan re-orders its kept results by likeness (width, slant and stroke weight
    // besides the overlap); the results, overlays and end message then follow that order and
    // show the likeness. Read when a scan starts.
    bool refineResults() const { return refineResults_; }
    bool loading() const { return loading_; }
    bool extracting() const { return extracting_; }
    // The number a result of `results` shows as its percentage: its likeness when the scan that
    // made them refined them, else its score.
    double shownScore(const MatchEngine::MatchResult& result) const {
        return resultsRefined_ ? result.likeness : result.score;
    }
    // Whether an extraction straightens turned and keystoned lines (engine/straighten.h): the
    // picture segmented across its dominant text angle, each line's silhouette made level for
    // the scan, its thumbnail and its reading. Off, the lines are the level segmentation's,
    // exactly. On by default (README, "Straightened lines"). Read when an extraction runs.
    bool straightenLines() const { return straightenLines_; }

    // The lines panel's edits and the options panel's settings.
    void setLines(std::vector<MatchEngine::RefLine> lines);
    void setLineText(qsizetype index, const QString& text);
    void setLineEnabled(qsizetype index, bool enabled);
    void setOptions(const MatchEngine::ExtractOptions& options);
    void setFilter(const QString& filter);
    bool lightOnDark() const { return options_.lightOnDark; }
    double thresholdBias() const { return options_.thresholdBias; }
    qint64 recover() const { return options_.recover; }
    // Whether the binarisation lowers its certain-ink level where blur leaves too little ink
    // certain (ExtractOptions::wholeStrokes): blurred thin strokes stay whole. Read when an
    // extraction runs, as the threshold and bevel are.
    bool wholeStrokes() const { return options_.wholeStrokes; }
    void setLightOnDark(bool lightOnDark);
    void setThresholdBias(double bias);
    void setRecover(qint64 radius);
    void setWholeStrokes(bool whole);
    bool hasPicture() const { return !sourceImage_.isNull(); }
    qsizetype lineCount() const { return qsizetype(lines_.size()); }
    qsizetype resultCount() const { return qsizetype(results_.size()); }
    void setRefineResults(bool refine);
    void setStraightenLines(bool straighten);

    // ---- additions beyond the described results (each switchable; read when a scan starts) ----
    // Whether a scan of two or more lines also ranks each line on its own (line_rankings.h).
    bool rankEachLine() const { return rankEachLine_; }
    void setRankEachLine(bool rank);
    // Whether results with the same shapes as a better one join its group (same_shapes.h):
    // one card under the better name; the 120 / 60 limits then count groups.
    bool groupSameShapes() const { return groupSameShapes_; }
    void setGroupSameShapes(bool group);
    // Whether a scan compares a long text on a bounded sample of its words (sample.h), so that
    // its cost stays bounded whatever the text; off, whole lines up to a safety limit.
    bool sampleLongText() const { return rankOptions_.sample; }
    void setSampleLongText(bool sample);
    // Whether a scan also compares each face letter-spaced to the lines' width (the spacing
    // search: tracked lettering found whatever its spacing; RankOptions::spacing).
    bool spacingAware() const { return rankOptions_.spacing; }
    void setSpacingAware(bool aware);
    // Whether a scan compares each line of several words word by word where its silhouette splits
    // into its words (RankOptions::words): word spacing and a misread character cost only their
    // words.
    bool compareWords() const { return rankOptions_.words; }
    void setCompareWords(bool words);
    // Whether a scan compares small lines with drawings made as the picture shows them: at the
    // line's pixel height, thresholded at the coverage its silhouette took for ink, measured on
    // the picture's grey levels (RankOptions::pictureSize). Lines without a picture are drawn at
    // the scan's size either way.
    bool drawAtPictureSize() const { return rankOptions_.pictureSize; }
    void setDrawAtPictureSize(bool draw);
    // Whether the second pass also compares those small lines with drawings hinted as screens
    // draw small text, keeping the better of the two (RankOptions::hinted).
    bool drawHinted() const { return rankOptions_.hinted; }
    void setDrawHinted(bool hinted);
    // Whether the best faces are also compared with each keystoned line seen under small
    // keystones more either way, each line keeping its best overlap (RankOptions::keystoneSearch).
    bool searchKeystones() const { return rankOptions_.keystoneSearch; }
    void setSearchKeystones(bool search);
    // Whether each line's keystone is fitted by the quick pass's best faces together, and the
    // best faces also compared with the lines seen so (RankOptions::keystoneFit).
    bool fitKeystones() const { return rankOptions_.keystoneFit; }
    void setFitKeystones(bool fit);
    // Whether, with the fit, each line's keystone is fitted again by the second pass's best faces
    // and those faces compared with the lines seen so (RankOptions::keystoneRefit).
    bool refitKeystones() const { return rankOptions_.keystoneRefit; }
    void setRefitKeystones(bool refit);
    // Whether, with the fit, the second pass's faces are chosen by the better of their quick-pass
    // scores on the lines as found and as fitted (RankOptions::fitChoosesFaces).
    bool fitChoosesFaces() const { return rankOptions_.fitChoosesFaces; }
    void setFitChoosesFaces(bool choose);
    // Whether the keystone fit also fits the lines drawn as the picture shows them (small lines;
    // RankOptions::fitSmallLines).
    bool fitSmallLines() const { return rankOptions_.fitSmallLines; }
    // Whether small lines the straightening found level are fitted too
    // (RankOptions::fitLevelSmallLines).
    bool fitLevelSmallLines() const { return rankOptions_.fitLevelSmallLines; }
    void setFitLevelSmallLines(bool fit);
    void setFitSmallLines(bool fit);
    // Whether the fit's further rounds (its choice of the second pass's faces, its refit) treat
    // small lines as larger ones (RankOptions::smallLinesFitFurther).
    bool fitSmallLinesFurther() const { return rankOptions_.smallLinesFitFurther; }
    void setFitSmallLinesFurther(bool further);
    // Whether each line whose geometry the straightening could not read is compared as the view
    // (a turn, a keystone) every face's quick pass judges best (RankOptions::viewSearch).
    bool searchViews() const { return rankOptions_.viewSearch; }
    void setSearchViews(bool view);
    // Whether the second pass also draws each line without the faces' kerning, keeping the
    // better overlap (RankOptions::unkerned).
    bool drawUnkerned() const { return rankOptions_.unkerned; }
    void setDrawUnkerned(bool unkerned);
    // Whether the spacing search's letter-spaced drawings have each letter its own glyph, without
    // the faces' ligatures (RankOptions::lettersApart).
    bool drawLettersApart() const { return rankOptions_.lettersApart; }
    void setDrawLettersApart(bool apart);
    // Whether each face's slants are climbed from its likeliest one rather than all drawn
    // (RankOptions::climbSlants).
    bool climbSlants() const { return rankOptions_.climbSlants; }
    void setClimbSlants(bool climb);
    // Whether the second pass draws slants half a step apart (RankOptions::halfSlants; README,
    // "Half-step slants").
    bool halfStepSlants() const { return rankOptions_.halfSlants; }
    void setHalfStepSlants(bool half);
    // Whether lines the best faces find misread by a letter are also compared with drawings broken
    // there (RankOptions::misreads).
    bool allowMisreads() const { return rankOptions_.misreads; }
    void setAllowMisreads(bool allow);
    // Whether, with misreads allowed, a line's first or last letter may be the misread one
    // (RankOptions::misreadEnds).
    bool allowMisreadEnds() const { return rankOptions_.misreadEnds; }
    void setAllowMisreadEnds(bool allow);
    // Whether lines of a blurred picture are compared with drawings blurred as much, made as
    // their picture shows them (RankOptions::blurred).
    bool drawBlurred() const { return rankOptions_.blurred; }
    void setDrawBlurred(bool blurred);
    // With the blurred drawings, straightened blurred lines drawn so too
    // (RankOptions::blurredStraightened). On by default (README, "Whole strokes").
    bool drawBlurredStraightened() const { return rankOptions_.blurredStraightened; }
    void setDrawBlurredStraightened(bool blurred);
    // Whether the refine stage measures a blurred line's drawings blurred as its picture is
    // (RefineWeights::blurredStrokes). On by default (README, "Blurred stroke weight").
    bool measureBlurredStrokes() const { return refineWeights_.blurredStrokes; }
    void setMeasureBlurredStrokes(bool blurred);
    // Each compared line's own results (in the order of the compared lines), with its overlay
    // pictures (one per result of the first 60 groups, when the lines differ); empty when the
    // last scan made none.
    const std::vector<std::vector<MatchEngine::MatchResult>>& lineResults() const { return lineResults_; }
    const std::vector<OverlayMap>& lineOverlays() const { return lineOverlays_; }
    // The compared lines' texts, as the scan used them.
    const QStringList& lineTexts() const { return lineTexts_; }
    // Whether the lines' own first faces differ from the combined one (linesDiffer in
    // line_rankings.h): the results then offer each line's own list.
    bool linesDiffer() const { return linesDiffer_; }
    // "Line 1 · Hotel Par…" for each compared line, while the lines differ; else empty.
    QStringList lineLabels() const;
    // The list the results show: -1 the combined one, else a compared line's own (by position
    // among the compared lines). Back to -1 when the results change.
    int shownLine() const { return shownLine_; }
    void setShownLine(int line);
    const std::vector<MatchEngine::MatchResult>& shownResults() const;
    const OverlayMap& shownOverlays() const;

    // One card of the shown results: a result and the ones with its shapes that joined it.
    struct ResultGroup {
        MatchEngine::MatchResult lead;
        std::vector<MatchEngine::MatchResult> members; // in their order, best first
        qsizetype position = 0;                        // among all groups of the shown list, from 0
    };
    // The shown results in groups, narrowed by filter: a group is listed when the name of its
    // lead or of one of its members contains the filter query.
    std::vector<ResultGroup> filteredGroups() const;

    // ---- plain fields ----
    // The loaded picture's grey raster; null before the first picture.
    const MatchEngine::GrayRaster* gray() const { return gray_.get(); }
    const std::vector<MatchEngine::Face>& faces() const { return faces_; }
    const std::shared_ptr<CancelFlag>& cancelFlag() const { return cancelFlag_; }
    // Whether adopting a picture recognises its lines' texts (true, as the window needs). Off,
    // a new picture's lines come with empty texts: for front ends that give the texts themselves.
    bool recognizeOnLoad() const { return recognizeOnLoad_; }
    void setRecognizeOnLoad(bool recognize) { recognizeOnLoad_ = recognize; }
    // The wall time of the last scan that finished, as its end message counts it; 0 before.
    double scanSeconds() const { return scanSeconds_; }
    // Whether picture intake and extraction run on a worker thread (off: they finish before
    // the call returns, as the command line needs). Either way they publish the same fields,
    // in the same order, with the same values.
    bool loadInBackground() const { return loadInBackground_; }
    void setLoadInBackground(bool background) { loadInBackground_ = background; }

    // Builds the font catalogue once (again only while it is empty) and publishes its size: the
    // installed faces at once, the font folders' as each folder's reading (started here, off the
    // main thread) comes back. Adding or removing a folder later builds it again.
    Q_INVOKABLE void ensureFaces();
    // The font folders compared beside the installed faces; remembered in the user's settings.
    FontFolders& fontFolders() { return *fontFolders_; }

    // ---- picture intake ----
    // Reads the picture at a local file URL (PNG, JPEG, HEIC, PDF, ...) and adopts it; other
    // schemes and unreadable files give the unreadable-picture message and change nothing else.
    // In the background, `loading` is set and the status says the picture is being read until
    // the picture is published or found unreadable.
    Q_INVOKABLE void loadFile(const QUrl& url);
    // Adopts a decoded picture: bitmap, grey raster, polarity, extraction with recognition, and
    // the load message naming `name`. Empties results and overlays; a running scan goes on.
    void setPicture(const QImage& image, const QString& name);
    // A file URL on the clipboard first, then a picture.
    Q_INVOKABLE void pasteFromClipboard();
    // A drop on the window: the first URL, else the picture data. Returns false when the drop
    // carries neither; otherwise true at once, the load following through the event queue.
    bool handleDrop(const QMimeData* data);

    // ---- extraction ----
    // Silhouette, lines and (recognize) their texts from the picture; without recognition the
    // current texts are carried over by position.
    Q_INVOKABLE void extractLines(bool recognize);

    // ---- scan ----
    Q_INVOKABLE void startScan();
    Q_INVOKABLE void cancelScan();

    // ---- results ----
    // results narrowed by filter: names containing the trimmed, lower-cased filter.
    std::vector<MatchEngine::MatchResult> filteredResults() const;
    void copyFontName(const MatchEngine::Face& face);
    // The face's font file; absent when it has none or the file is gone.
    std::optional<QUrl> fontFileURL(const MatchEngine::Face& face) const;
    // Shows the file selected in the desktop's file manager (D-Bus FileManager1), or opens its
    // folder when no file manager answers. Nothing without a file.
    void revealFontFile(const MatchEngine::Face& face);
    // Opens the file with its default application. Nothing without a file.
    void openFontFile(const MatchEngine::Face& face);

Q_SIGNALS:
    void sourceImageChanged();
    void maskPreviewChanged();
    void linesChanged();
    void optionsChanged();
    void resultsChanged();
    void overlaysChanged();
    void scanningChanged();
    void progressChanged();
    void statusTextChanged();
    void faceCountChanged();
    void filterChanged();
    void refineResultsChanged();
    void straightenLinesChanged();
    void rankEachLineChanged();
    void groupSameShapesChanged();
    void sampleLongTextChanged();
    void spacingAwareChanged();
    void compareWordsChanged();
    void drawAtPictureSizeChanged();
    void drawHintedChanged();
    void searchKeystonesChanged();
    void fitKeystonesChanged();
    void refitKeystonesChanged();
    void fitChoosesFacesChanged();
    void searchViewsChanged();
    void drawUnkernedChanged();
    void drawLettersApartChanged();
    void fitSmallLinesChanged();
    void fitLevelSmallLinesChanged();
    void fitSmallLinesFurtherChanged();
    void climbSlantsChanged();
    void halfStepSlantsChanged();
    void allowMisreadsChanged();
    void allowMisreadEndsChanged();
    void drawBlurredChanged();
    void drawBlurredStraightenedChanged();
    void measureBlurredStrokesChanged();
    void lineResultsChanged();
    void shownLineChanged();
    void loadingChanged();
    void extractingChanged();

private:
    struct ScanOutcome;
    struct RefineInput;
    // The additions a scan runs, as switched when it starts and offered by the engine.
    struct ScanStages {
        bool eachLine = false;
        bool sameShapes = false;
        MatchEngine::RankOptions rank;
    };
    // The latest load and extraction started. A worker compares its own ticket with these to
    // stop early once superseded; the main thread compares again before it publishes anything.
    struct WorkTickets {
        std::atomic<std::uint64_t> load{0};
        std::atomic<std::uint64_t> extraction{0};
    };
    using Clock = std::chrono::steady_clock;

    // What one extraction makes: the lines (with texts) and the silhouette picture.
    struct Extraction {
        std::vector<MatchEngine::RefLine> lines;
        std::vector<QImage> linePictures; // one per line, as `linePicture` makes them
        QImage preview; // null when the silhouette has no pixels
        bool recognitionUnavailable = false; // lines to read, but the recogniser has no models
    };
    // Binarisation, segmentation (straightened lines when `straighten`) and (recognize)
    // recognition of a grey raster, on any thread; without recognition the lines' texts are
    // empty. Absent when memory runs out on a huge picture.
    static std::optional<Extraction> computeExtraction(const MatchEngine::GrayRaster& gray,
                                                       const MatchEngine::ExtractOptions& options, bool recognize,
                                                       bool straighten);
    // Publishes an extraction, with the current texts carried over by position first when
    // `carryTexts` is set (an extraction without recognition).
    void publishExtraction(Extraction extraction, bool carryTexts);
    // A decoded picture made ready to publish, on any thread: its polarity, its extraction.
    struct PreparedPicture {
        DecodedPicture picture;
        MatchEngine::ExtractOptions options;
        Extraction extraction;
    };
    static std::optional<PreparedPicture> preparePicture(DecodedPicture picture, MatchEngine::ExtractOptions options,
                                                         bool recognize, bool straighten);
    void publishPicture(PreparedPicture prepared, const QString& name);
    // Adopts a decoded picture; false, with nothing changed, when it is too large to process.
    bool adoptPicture(DecodedPicture picture, const QString& name);
    // How a load ends when it yields no picture: the message (none: the status shown before
    // the load comes back).
    struct LoadFailure {
        std::optional<QString> undecodable; // the data are no picture
        std::optional<QString> unusable;    // a picture, too large to process
    };
    // Decodes and prepares a picture on a worker thread, then publishes it (or its failure) on
    // the main thread unless a newer load came since. `decode` runs on the worker.
    void startLoad(const QString& name, std::function<std::optional<DecodedPicture>()> decode, LoadFailure failure);
    void finishLoad(std::uint64_t ticket, std::optional<PreparedPicture> prepared, bool decoded, const QString& name,
                    const LoadFailure& failure);
    void finishExtraction(std::uint64_t ticket, std::optional<Extraction> extraction, bool recognize);
    void setLoading(bool loading);
    void setExtracting(bool extracting);
    static void performScan(QPointer<ScanModel> model, std::uint64_t scan, std::vector<MatchEngine::RefLine> selection,
                            std::vector<MatchEngine::Face> faces, std::shared_ptr<CancelFlag> flag, ScanEngine engine,
                            std::optional<RefineInput> refine, ScanStages stages, Clock::time_point start);
    void reportProgress(std::uint64_t scan, std::int64_t done, std::int64_t total);
    void finishScan(std::uint64_t scan, ScanOutcome& outcome);

    void setSourceImage(const QImage& image);
    void setMaskPreview(const QImage& image);
    void setResults(std::vector<MatchEngine::MatchResult> results);
    void setOverlays(OverlayMap overlays);
    void setScanning(bool scanning);
    void setProgress(double progress);
    void setStatusText(const QString& text);
    void setFaceCount(qsizetype count, qsizetype fromFolders);
    // The catalogue again from the installed faces and the folders read so far.
    void rebuildCatalogue();
    // Each compared line's own kept results, their overlays, the lines' texts and whether the
    // lines differ, as a scan's completion publishes them; the combined list is shown again.
    void publishLineResults(std::vector<std::vector<MatchEngine::MatchResult>> lists, std::vector<OverlayMap> overlays,
                            QStringList texts, bool differ);
    void clearLineResults() { publishLineResults({}, {}, {}, false); }
    // The name and shown score of each compared line's first result, for the end message.
    std::vector<std::pair<QString, double>> lineBests() const;

    ScanEngine engine_;

    QImage sourceImage_;
    QImage maskPreview_;
    // The lines' pictures made with them, by line id.
    std::vector<std::pair<MatchEngine::Uuid, QImage>> linePictures_;
    std::vector<MatchEngine::RefLine> lines_;
    MatchEngine::ExtractOptions options_;
    std::vector<MatchEngine::MatchResult> results_;
    OverlayMap overlays_;
    bool scanning_ = false;
    double progress_ = 0;
    QString statusText_;
    qsizetype faceCount_ = 0;
    qsizetype folderFaceCount_ = 0;
    QString filter_;
    bool refineResults_ = true;
    bool straightenLines_ = true;
    bool resultsRefined_ = false;
    bool rankEachLine_ = true;
    bool groupSameShapes_ = true;
    MatchEngine::RankOptions rankOptions_;
    MatchEngine::RefineWeights refineWeights_;
    std::vector<std::vector<MatchEngine::MatchResult>> lineResults_;
    std::vector<OverlayMap> lineOverlays_;
    QStringList lineTexts_;
    bool linesDiffer_ = false;
    int shownLine_ = -1;

    // Shared with the extractions that run on it in the background.
    std::shared_ptr<const MatchEngine::GrayRaster> gray_;
    std::vector<MatchEngine::Face> faces_;
    std::vector<MatchEngine::ListedFace> installed_;
    bool installedListed_ = false;
    FontFolders* fontFolders_ = nullptr; // a child
    std::shared_ptr<CancelFlag> cancelFlag_ = std::make_shared<CancelFlag>();
    bool recognizeOnLoad_ = true;
    double scanSeconds_ = 0;
    bool loadInBackground_ = false;
    bool loading_ = false;
    bool extracting_ = false;
    // The check boxes the user set while lines were being found again in the background, by
    // line box: the lines that come back with the same box keep them.
    std::vector<std::pair<MatchEngine::Rect, bool>> enabledWhileExtracting_;
    // The status shown before the running load, put back when it ends without a message.
    QString statusBeforeLoad_;
    // The latest load and extraction started, shared with the workers so that a superseded
    // one stops early.
    std::shared_ptr<WorkTickets> tickets_ = std::make_shared<WorkTickets>();
};

} // namespace Glyphwick
