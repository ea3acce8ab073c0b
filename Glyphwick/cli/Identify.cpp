// glyphwick-cli identify: the picture into a ScanModel as `lines` does, the given texts on the
// lines (or the recognised ones), then the model's scan over every installed face, waited for in
// the event loop and printed best first.
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "cli/CliCommon.h"
#include "engine/score.h"
#include "model/ResultGroups.h"
#include "model/ResultLabels.h"
#include "model/ScanModel.h"
#include "model/TextFilter.h"

using namespace Qt::StringLiterals;

namespace GlyphwickCli {
namespace {

// The upper bound for --top, since no more results than this are kept to be shown. The error text
// for --top spells its limit out as a number, so the two have to change together.
constexpr std::size_t keptResults = Glyphwick::ScanModel::keptResults;

// A face's PostScript name comes from a font file: keep only characters that are safe in a file
// name, so that no name can point outside the chosen folder.
QString safeFileStem(const std::string& postScriptName) {
    // fromStdString reads the name as UTF-8. For example "../Foo Bar" becomes ".._Foo_Bar" after
    // the replacement and "_Foo_Bar" once its leading dots are gone.
    QString stem = QString::fromStdString(postScriptName);
    // An allow-list rather than a list of bad characters: slashes, spaces, control characters,
    // percent signs and non-ASCII letters all turn into underscores, one for each character.
    stem.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    // Dots are allowed inside a name but not at its start, where they would make a hidden file or
    // the parent folder. The loop shortens the stem on every pass, so it ends at the latest on an
    // empty string.
    while (stem.startsWith(u'.'))
        stem.remove(0, 1);
    return stem.isEmpty() ? QStringLiteral("face") : stem;
}

// A progress bar on a terminal, fed from the model's progress (0 to 1), which never moves back.
class ProgressBar {
public:
    // With enabled false, both report and finish do nothing, so the caller can connect and call
    // them without checking.
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    // Redraws the bar only when the whole percentage changes, so a model that reports very often
    // does not flood the terminal.
    void report(double fraction) {
        if (!enabled_)
            return;
        const int width = 30;
        // The casts cut off the fraction, and the clamps keep the string lengths below from going
        // negative. A fraction of 0.456 gives 13 marks of 30 (from 13.68) and 45 percent.
        const int filled = std::clamp(int(width * fraction), 0, width);
        const int percent = std::clamp(int(fraction * 100.0), 0, 100);
        // The first report is drawn even at 0 percent, because shown_ starts at -1, which no
        // clamped percentage can equal.
        if (percent == shown_)
            return;
        shown_ = percent;
        // The carriage return goes back to the start of the line, so each bar overwrites the one
        // before. Marks and spaces always add up to the full width and the number is padded to
        // three places, so nothing of the older bar is left over. The temporary strings live until
        // fprintf returns, which keeps their c_str pointers valid.
        std::fprintf(stderr, "\r[%s%s] %3d %%", std::string(std::size_t(filled), '#').c_str(),
                     std::string(std::size_t(width - filled), ' ').c_str(), percent);
        // The bar ends without a newline, so a line-buffered stream could hold it back until the
        // next one.
        std::fflush(stderr);
    }
    // Ends the bar's line so that later output starts on a fresh one. It writes nothing when no
    // bar was drawn, and it does not reset the bar, so a second call would add an empty line.
    void finish() {
        if (enabled_ && shown_ >= 0)
            std::fputs("\n", stderr);
    }

private:
    bool enabled_;
    // Last percentage drawn; -1 means nothing has been drawn yet, which both report and finish
    // rely on.
    int shown_ = -1;
};

// The results of the first `groups` groups (every result a group of its own without groups).
std::size_t shownCount(const std::vector<MatchEngine::MatchResult>& results, std::size_t groups) {
    // groupLeads gives the index of each group's first result, while leadOf gives, for each
    // result, the index of the first result of its group. Both index into the same list, so their
    // values can be compared directly.
    const auto leads = Glyphwick::groupLeads(results);
    if (leads.size() <= groups)
        return results.size();
    // Up to the lead of the first group left out, members of earlier groups included.
    const auto lead = Glyphwick::leadOf(results);
    // The answer is a length, because the callers walk the list from its start. With leads 0, 2, 3
    // and per-result leads 0, 0, 2, 3, asking for two groups compares against leads[2], which is
    // 3; the last result below it is at index 2, so n becomes 3.
    std::size_t n = 0;
    for (std::size_t i = 0; i < results.size(); ++i)
        if (lead[i] < leads[groups])
            n = i + 1;
    // An empty list never gets this far: it has no leads, so the early return above has already
    // given 0. That same return keeps leads[groups] within range.
    return n;
}

// One result as JSON: `rank` its place in the list, `sameShapesAs` (with groups) its group's
// first face, its own PostScript name for that face.
QJsonObject resultJson(const MatchEngine::MatchResult& r, std::size_t rank, const std::string* lead) {
    // One score for each compared line, kept in the order the match result holds them.
    QJsonArray perLine;
    for (double v : r.perLine)
        perLine.append(v);
    // Numbers go in unscaled, unlike the text output, which shows the model's shownScore times
    // 100. QJsonValue has no constructor for size_t, hence the casts to qint64. QJsonObject sorts
    // its keys, so the order written here does not show in the output.
    QJsonObject json{{u"rank"_s, qint64(rank)},
                     {u"postScriptName"_s, QString::fromStdString(r.face.postScriptName)},
                     {u"family"_s, QString::fromStdString(r.face.family)},
                     {u"style"_s, QString::fromStdString(r.face.style)},
                     {u"fullName"_s, QString::fromStdString(r.face.fullName)},
                     {u"displayName"_s, QString::fromStdString(MatchEngine::displayName(r.face))},
                     {u"score"_s, r.score},
                     {u"likeness"_s, r.likeness},
                     {u"weightRatio"_s, r.weightRatio},
                     {u"perLine"_s, perLine},
                     {u"shear"_s, r.shear},
                     {u"widthRatio"_s, r.widthRatio},
                     {u"tracking"_s, r.tracking},
                     {u"unkerned"_s, r.unkerned()},
                     {u"label"_s, Glyphwick::slantWidthLabel(r)},
                     {u"file"_s, QString::fromStdString(r.face.file)},
                     {u"installed"_s, r.face.installed}};
    // A null pointer leaves the key out altogether, so a reader can tell an ungrouped list from a
    // grouped one. The name is copied here, so the pointer only has to stay valid during the call.
    if (lead)
        json.insert(u"sameShapesAs"_s, QString::fromStdString(*lead));
    return json;
}

// The first `groups` groups of a list as JSON results.
QJsonArray resultsJson(const std::vector<MatchEngine::MatchResult>& results, std::size_t groups, bool grouped) {
    // Unlike printResults, every face of a shown group becomes an entry of its own, tied to the
    // others by the name of the group's first face.
    const auto lead = Glyphwick::leadOf(results);
    QJsonArray json;
    // The rank counts faces, not groups, so the members of a group use up ranks too. A group's
    // first face has lead[i] equal to i and therefore names itself in sameShapesAs.
    for (std::size_t i = 0; i < shownCount(results, groups); ++i)
        json.append(resultJson(results[i], i + 1, grouped ? &results[lead[i]].face.postScriptName : nullptr));
    return json;
}

// The first `groups` groups of a list as text: one line per group, numbered, and its other
// faces on the line below.
void printResults(const Glyphwick::ScanModel& model, const std::vector<MatchEngine::MatchResult>& results,
                  std::size_t groups) {
    const auto lead = Glyphwick::leadOf(results);
    const std::size_t n = shownCount(results, groups);
    // Counts groups here, since it only grows for a group's first face. With per-result leads 0,
    // 0, 2 the lines are numbered 1 and 2, while the JSON ranks of the same faces are 1, 2 and 3.
    std::size_t rank = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (lead[i] != i)
            continue;
        const auto& r = results[i];
        // The percent sign followed by spaces is no placeholder and is printed as it stands. A
        // shown score of 0.8734 appears as 87.3.
        printOut(QStringLiteral("%1. %2  %3 %  %4  [%5]\n")
                     .arg(++rank, 3)
                     .arg(QString::fromStdString(MatchEngine::displayName(r.face)))
                     .arg(model.shownScore(r) * 100.0, 0, 'f', 1)
                     .arg(Glyphwick::slantWidthLabel(r))
                     .arg(QString::fromStdString(r.face.postScriptName)));
        QStringList members;
        // A group's first face comes before its other members, so looking from i + 1 onwards finds
        // them all. Stopping at n keeps faces beyond the shown part out of the list.
        for (std::size_t k = i + 1; k < n; ++k)
            if (lead[k] == i)
                members.append(QString::fromStdString(MatchEngine::displayName(results[k].face)));
        if (!members.isEmpty())
            printOut(QStringLiteral("     %1\n").arg(Glyphwick::sameShapesLabel(members)));
    }
}

// Returns false only for a bad value, after printing the message. When the option is absent, value
// is left untouched, so whatever the caller put there serves as the default.
bool onOrOff(const QCommandLineParser& parser, const QString& option, bool& value) {
    if (!parser.isSet(option))
        return true;
    // For an option given more than once, value() returns the last one. The comparison is exact,
    // so "On", "1" or an empty value is refused.
    const QString v = parser.value(option);
    if (v != QLatin1String("on") && v != QLatin1String("off")) {
        printErr(CliText::tr("--%1 expects on or off.\n").arg(option));
        return false;
    }
    value = v == QLatin1String("on");
    return true;
}

} // namespace

// Checks what it can of the command line before the picture is touched, so that a mistyped option
// does not cost a load or a scan. Each early return passes on an exit code whose message has
// already been printed.
int runIdentify(const QStringList& args) {
    QCommandLineParser parser;
    parser.addPositionalArgument(u"PICTURE"_s, CliText::tr("Picture to read."));
    parser.addOption({u"text"_s, CliText::tr("Text of the next line, top to bottom (repeatable); without --text, the "
                                 "recognised texts."), u"TEXT"_s});
    parser.addOption({u"json"_s, CliText::tr("JSON output.")});
    parser.addOption({u"top"_s, CliText::tr("Number of results shown (default 10)."), u"N"_s});
    parser.addOption({u"ranking"_s, CliText::tr("Order of the results: refined (by likeness: overlap, width, slant and "
                                    "stroke weight; the default) or overlap (by the overlap score alone)."),
                      u"ORDER"_s});
    parser.addOption({u"each-line"_s, CliText::tr("Each line's own ranking besides the combined one, shown when the "
                                      "lines' best faces differ: on (the default) or off."),
                      u"on|off"_s});
    parser.addOption({u"same-shapes"_s, CliText::tr("Faces with the same shapes as a better-ranked one shown with it, as "
                                        "one result: on (the default) or off."),
                      u"on|off"_s});
    parser.addOption({u"spacing"_s, CliText::tr("Spacing search: each face also compared letter-spaced to the lines' "
                                    "width, so that tracked lettering is found: on (the default) or off."),
                      u"on|off"_s});
    parser.addOption({u"words"_s, CliText::tr("Lines compared word by word where the picture's words stand apart, so "
                                  "that word spacing and a misread character cost only their words: on or off "
                                  "(the default)."),
                      u"on|off"_s});
    parser.addOption({u"picture-size"_s, CliText::tr("Small lines compared with drawings made as the picture shows "
                                         "them: at the line's pixel height, binarised as the picture was: on (the "
                                         "default) or off."),
                      u"on|off"_s});
    parser.addOption({u"hinting"_s, CliText::tr("Those small lines also compared with drawings hinted as screens draw "
                                    "small text, the better of the two kept: on (the default) or off."),
                      u"on|off"_s});
    parser.addOption({u"keystone-search"_s, CliText::tr("The best faces also compared with each keystoned line seen "
                                            "under small keystones more either way, each line keeping its "
                                            "best: on (the default) or off."),
                      u"on|off"_s});
    parser.addOption({u"keystone-fit"_s, CliText::tr("Each line's keystone fitted by the best faces of the quick pass "
                                         "together, the best faces also compared with the lines seen so: on (the "
                                         "default) or off."),
                      u"on|off"_s});
    // Switches that refine another one are accepted whatever that other one is set to; nothing
    // here checks the combination, and both values are simply handed to the model.
    parser.addOption({u"keystone-refit"_s, CliText::tr("With the keystone fit, each line's keystone fitted again by "
                                           "the second pass's best faces, on a finer grid, those faces also "
                                           "compared with the lines seen so: on (the default) or off."),
                      u"on|off"_s});
    parser.addOption({u"fit-chooses"_s, CliText::tr("With the keystone fit, the second pass's faces chosen by the "
                                        "better of their quick-pass scores on the lines as found and as "
                                        "fitted: on (the default) or off."),
                      u"on|off"_s});
    parser.addOption({u"fit-small-further"_s, CliText::tr("With the keystone fit, its choice of faces and its refit "
                                              "made for small lines (drawn as the picture shows them) as for "
                                              "larger ones: on or off (the default: only where it changed "
                                              "larger lines)."),
                      u"on|off"_s});
    parser.addOption({u"fit-small-lines"_s, CliText::tr("With the keystone fit, small lines (drawn as the picture "
                                            "shows them, such as body text) fitted too: on (the default) "
                                            "or off."),
                      u"on|off"_s});
    parser.addOption({u"fit-level-small-lines"_s, CliText::tr("With --fit-small-lines, small lines found level by "
                                                  "the straightening fitted too: on (the default) or off."),
                      u"on|off"_s});
    parser.addOption({u"view-search"_s, CliText::tr("Lines whose turn and keystone could not be read from their "
                                        "letters seen under a few turns and keystones, the view every face's quick "
                                        "pass judges best compared: on (the default) or off."),
                      u"on|off"_s});
    parser.addOption({u"unkerned"_s, CliText::tr("Lines also compared with drawings without the faces' kerning, as "
                                     "renderers without OpenType layout place letters, the better kept: on "
                                     "(the default) or off."),
                      u"on|off"_s});
    parser.addOption({u"letters-apart"_s, CliText::tr("Letter-spaced drawings made with each letter on its own, "
                                          "without the faces' ligatures (fi, fl), as renderers letter-space "
                                          "text: on (the default) or off."),
                      u"on|off"_s});
    parser.addOption({u"blur"_s, CliText::tr("Lines of a blurred picture compared with drawings blurred as much, made "
                                 "as the picture shows them: on (the default) or off."),
                      u"on|off"_s});
    parser.addOption({u"blur-straightened"_s, CliText::tr("With --blur, straightened lines of a blurred picture "
                                              "compared with blurred drawings too: on (the default) or off."),
                      u"on|off"_s});
    parser.addOption({u"blurred-strokes"_s, CliText::tr("Stroke weight of a blurred picture's lines compared with "
                                            "drawings blurred as much: on (the default) or off."),
                      u"on|off"_s});
    parser.addOption({u"half-slants"_s, CliText::tr("The second pass's slants half a step apart: on or off (the "
                                        "default)."),
                      u"on|off"_s});
    parser.addOption({u"slant-climb"_s, CliText::tr("Each face's slants climbed from its likeliest one, one slant past "
                                        "each best, rather than all drawn: on (the default) or off."),
                      u"on|off"_s});
    parser.addOption({u"misreads"_s, CliText::tr("Lines no face draws well also compared with drawings broken at one "
                                     "character, the letters after it moved as a block, kept where that finds the "
                                     "text misread by a letter (wrong, extra or missing): on (the default) or off."),
                      u"on|off"_s});
    parser.addOption({u"misread-ends"_s, CliText::tr("With --misreads, the first or last letter of a line may be the "
                                         "misread one, its room kept: on (the default) or off."),
                      u"on|off"_s});
    parser.addOption({u"sample"_s, CliText::tr("Long text compared on a bounded sample of its words: on (the default) "
                                   "or off (whole lines, up to a safety limit)."),
                      u"on|off"_s});
    parser.addOption({u"overlays"_s, CliText::tr("Folder to write the overlay PNGs of the shown results to."), u"DIR"_s});
    addExtractOptions(parser);
    addFontFolderOption(parser);
    addStraightenOption(parser);
    // Every option has to be added before this call, as parsing reports unknown ones as bad usage.
    // A returned code can also mean that help was shown, so it is passed on rather than replaced
    // by badUsage.
    if (auto stop = parseCommand(parser, args,
                                 CliText::tr("Finds the font of the picture's lines among the installed fonts."),
                                 1))
        return *stop;
    // Counts groups when faces of the same shapes are grouped, so more faces than this can be
    // shown.
    int top = 10;
    if (parser.isSet(u"top"_s)) {
        bool valid = false;
        top = parser.value(u"top"_s).toInt(&valid);
        // toInt clears valid for text that is no number and for one too large for an int. The
        // lower bound of 1 also makes the later casts to size_t harmless.
        if (!valid || top < 1 || top > int(keptResults)) {
            printErr(CliText::tr("--top expects a whole number from 1 to 120.\n"));
            return badUsage;
        }
    }
    const QString ranking = parser.value(u"ranking"_s);
    // Without the option the string is empty and must not be refused, hence the isSet test.
    if (parser.isSet(u"ranking"_s) && ranking != QLatin1String("refined") && ranking != QLatin1String("overlap")) {
        printErr(CliText::tr("--ranking expects refined or overlap.\n"));
        return badUsage;
    }
    // These starting values are the real defaults, as onOrOff leaves them alone when an option is
    // absent. They have to agree with the help texts above: only words, fitSmallFurther and
    // halfSlants start as off.
    bool eachLine = true, sameShapes = true, sample = true, spacing = true, words = false, pictureSize = true,
         hinting = true, keystoneSearch = true, keystoneFit = true, keystoneRefit = true, unkerned = true,
         blurred = true, blurredStraightened = true, climbSlants = true, fitChooses = true, misreads = true,
         lettersApart = true, fitSmallLines = true, viewSearch = true, fitSmallFurther = false, misreadEnds = true,
         fitLevelSmallLines = true, blurredStrokes = true, halfSlants = false;
    // The chain stops at the first bad value, so one message is printed at most. A new switch
    // needs its option above, a variable, a test here and a setter call below; the name must be
    // spelled the same in the option and in the test.
    if (!onOrOff(parser, u"each-line"_s, eachLine) || !onOrOff(parser, u"same-shapes"_s, sameShapes) ||
        !onOrOff(parser, u"sample"_s, sample) || !onOrOff(parser, u"spacing"_s, spacing) ||
        !onOrOff(parser, u"words"_s, words) || !onOrOff(parser, u"picture-size"_s, pictureSize) ||
        !onOrOff(parser, u"hinting"_s, hinting) || !onOrOff(parser, u"keystone-search"_s, keystoneSearch) ||
        !onOrOff(parser, u"keystone-fit"_s, keystoneFit) || !onOrOff(parser, u"keystone-refit"_s, keystoneRefit) ||
        !onOrOff(parser, u"unkerned"_s, unkerned) || !onOrOff(parser, u"blur"_s, blurred) ||
        !onOrOff(parser, u"blur-straightened"_s, blurredStraightened) ||
        !onOrOff(parser, u"blurred-strokes"_s, blurredStrokes) || !onOrOff(parser, u"half-slants"_s, halfSlants) ||
        !onOrOff(parser, u"slant-climb"_s, climbSlants) || !onOrOff(parser, u"fit-chooses"_s, fitChooses) ||
        !onOrOff(parser, u"misreads"_s, misreads) || !onOrOff(parser, u"letters-apart"_s, lettersApart) ||
        !onOrOff(parser, u"fit-small-lines"_s, fitSmallLines) ||
        !onOrOff(parser, u"fit-level-small-lines"_s, fitLevelSmallLines) ||
        !onOrOff(parser, u"fit-small-further"_s, fitSmallFurther) ||
        !onOrOff(parser, u"view-search"_s, viewSearch) || !onOrOff(parser, u"misread-ends"_s, misreadEnds))
        return badUsage;
    QString error;
    // Only the check matters here and the choice itself is dropped, because loadIntoModel reads
    // the same options from the parser again. Checking now reports bad values before the overlay
    // folder is created.
    if (!readExtractOptions(parser, error)) {
        printErr(error + u"\n"_s);
        return badUsage;
    }
    const QString overlayDir = parser.value(u"overlays"_s);
    // An empty path means no overlays are wanted. mkpath creates missing parent folders and also
    // succeeds when the folder is already there, and doing it before the scan reports an unusable
    // place without a long wait.
    if (!overlayDir.isEmpty() && !QDir().mkpath(overlayDir)) {
        printErr(CliText::tr("Cannot write: %1\n").arg(overlayDir));
        return cannotWrite;
    }

    // Given texts make recognition pointless: the lines without one are left out of the scan.
    const QStringList texts = parser.values(u"text"_s);
    Glyphwick::ScanModel model;
    // Set only when asked for, so that the model's own order stays in force otherwise. The
    // switches below are different: they are always set, so this command's defaults override the
    // model's.
    if (parser.isSet(u"ranking"_s))
        model.setRefineResults(ranking == QLatin1String("refined"));
    if (!readStraightenOption(parser, model, error)) {
        printErr(error + u"\n"_s);
        return badUsage;
    }
    model.setRankEachLine(eachLine);
    model.setGroupSameShapes(sameShapes);
    model.setSampleLongText(sample);
    model.setSpacingAware(spacing);
    model.setCompareWords(words);
    model.setDrawAtPictureSize(pictureSize);
    model.setDrawHinted(hinting);
    model.setSearchKeystones(keystoneSearch);
    model.setFitKeystones(keystoneFit);
    model.setRefitKeystones(keystoneRefit);
    model.setFitChoosesFaces(fitChooses);
    model.setSearchViews(viewSearch);
    model.setDrawUnkerned(unkerned);
    model.setDrawLettersApart(lettersApart);
    model.setFitSmallLines(fitSmallLines);
    model.setFitLevelSmallLines(fitLevelSmallLines);
    model.setFitSmallLinesFurther(fitSmallFurther);
    model.setDrawBlurred(blurred);
    model.setDrawBlurredStraightened(blurredStraightened);
    model.setMeasureBlurredStrokes(blurredStrokes);
    model.setClimbSlants(climbSlants);
    model.setHalfStepSlants(halfSlants);
    model.setAllowMisreads(misreads);
    model.setAllowMisreadEnds(misreadEnds);
    // Comes after the option checks because it needs the model, and before the picture is loaded
    // so that a bad folder stops the command early.
    if (auto stop = readFontFolders(parser, model))
        return *stop;
    if (auto stop = loadIntoModel(model, parser, texts.isEmpty()))
        return *stop;
    if (!texts.isEmpty()) {
        // Texts are paired with lines by position. With three lines and two texts, the first two
        // lines get them and the third is switched off; texts beyond the last line go unused.
        for (qsizetype i = 0; i < qsizetype(model.lines().size()); ++i) {
            if (i < texts.size())
                model.setLineText(i, texts.at(i));
            else
                model.setLineEnabled(i, false);
        }
    }

    // The bar needs a terminal on stderr, which keeps carriage returns out of redirected logs, and
    // it stays off for JSON output even there.
    ProgressBar bar(!parser.isSet(u"json"_s) && isatty(STDERR_FILENO));
    QEventLoop loop;
    // The loop is the context object of both connections. It is declared after the bar and the
    // model and so destroyed first, which cuts the connections before anything the lambdas refer
    // to is gone.
    QObject::connect(&model, &Glyphwick::ScanModel::progressChanged, &loop, [&] { bar.report(model.progress()); });
    QObject::connect(&model, &Glyphwick::ScanModel::scanningChanged, &loop, [&] {
        if (!model.scanning())
            loop.quit();
    });
    // Started only after both connections are made, so that no change of state can be missed.
    model.startScan();
    // A scan that did not start, or is already over, must not enter the loop: a quit() before
    // exec() has no effect, and the command would then wait forever.
    if (model.scanning())
        loop.exec();
    bar.finish();

    const auto& ranked = model.results();
    const auto& lines = model.lines();
    // parseCommand has insisted on exactly one positional argument, so constFirst has an element
    // to return.
    const QString path = parser.positionalArguments().constFirst();
    // A number of faces, not of groups, so overlays are written for the other members of a shown
    // group as well.
    const std::size_t shown = shownCount(ranked, std::size_t(top));
    if (!overlayDir.isEmpty()) {
        for (std::size_t i = 0; i < shown; ++i) {
            // Overlays are looked up by PostScript name, and a face without any is passed over.
            const auto found = model.overlays().constFind(QString::fromStdString(ranked[i].face.postScriptName));
            if (found == model.overlays().constEnd())
                continue;
            for (qsizetype k = 0; k < found->size(); ++k) {
                // The second overlay of the third face, named "Foo Bar", goes to
                // "003-Foo_Bar-line2.png". The number is the face's place in the whole list, as in
                // the JSON rank, and the zeros make the files sort in that order. The cleaned stem
                // holds no percent sign, so the last arg cannot mistake part of it for a
                // placeholder.
                const QString file = QDir(overlayDir).filePath(QStringLiteral("%1-%2-line%3.png")
                                                                   .arg(i + 1, 3, 10, QChar(u'0'))
                                                                   .arg(safeFileStem(ranked[i].face.postScriptName))
                                                                   .arg(k + 1));
                // The first failure ends the command before any results are printed; overlays
                // already written stay in the folder.
                if (!found->at(k).save(file, "PNG")) {
                    printErr(CliText::tr("Cannot write: %1\n").arg(file));
                    return cannotWrite;
                }
            }
        }
    }

    // Each compared line's own results (a single compared line's are the combined ones).
    const auto& lineResults = model.lineResults();
    // The argument counts only the lines that took part in the scan. A null result means there is
    // no list to show: the option is off, nothing was found, or the index has no list. Otherwise
    // the pointer leads into the model's own results.
    const auto ownResults = [&](std::size_t compared) -> const std::vector<MatchEngine::MatchResult>* {
        if (!eachLine || ranked.empty())
            return nullptr;
        if (compared < lineResults.size())
            return &lineResults[compared];
        return lineResults.empty() && compared == 0 ? &ranked : nullptr;
    };
    if (parser.isSet(u"json"_s)) {
        QJsonArray jsonLines;
        // Runs apart from the position in lines: with the second of three lines switched off, the
        // first and third have the numbers 0 and 1.
        std::size_t compared = 0;
        for (const auto& line : lines) {
            QJsonObject json = lineJson(line);
            json.insert(u"enabled"_s, line.enabled);
            // Every line has its list (empty for a line left out of the scan), so that readers
            // can tell a scan with the lines' own rankings from one without.
            if (eachLine)
                json.insert(u"results"_s, QJsonArray());
            // A line counts as compared when it is enabled and its text is more than spaces and
            // tabs. This has to match the lines the scan used, or every later line would get its
            // neighbour's results.
            if (line.enabled && !Glyphwick::trimSpacesAndTabs(line.text).empty()) {
                // insert replaces the empty list put in above under the same key.
                if (const auto* own = ownResults(compared))
                    json.insert(u"results"_s, resultsJson(*own, std::size_t(top), sameShapes));
                // Counted even when the line has no list of its own, so that the numbering stays
                // in step.
                ++compared;
            }
            jsonLines.append(json);
        }
        const QJsonArray results = resultsJson(ranked, std::size_t(top), sameShapes);
        // Only the file name is given, without its folder. The picture's size can be read here
        // because a failed load has already ended the command.
        QJsonObject root{
            {u"picture"_s, QJsonObject{{u"name"_s, QFileInfo(path).fileName()},
                                    {u"width"_s, qint64(model.gray()->w)},
                                    {u"height"_s, qint64(model.gray()->h)}}},
            {u"lightOnDark"_s, model.options().lightOnDark},
            {u"lines"_s, jsonLines},
            {u"faces"_s, qint64(model.faceCount())},
            {u"seconds"_s, model.scanSeconds()},
            {u"results"_s, results},
            {u"status"_s, model.statusText()},
        };
        // The key is missing altogether with --each-line off, so its absence does not mean that
        // the lines agree.
        if (eachLine)
            root.insert(u"linesDiffer"_s, model.linesDiffer());
        printOut(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)));
    } else {
        printResults(model, ranked, std::size_t(top));
        // When the lines' best faces differ, each line's own first results too.
        if (model.linesDiffer()) {
            for (std::size_t l = 0; l < lineResults.size(); ++l) {
                // value() gives an empty text for an index out of range, where at() would assert.
                printOut(u"\n"_s + Glyphwick::lineLabel(qsizetype(l), model.lineTexts().value(qsizetype(l)), 40) + u"\n"_s);
                // At most five groups for each line, or fewer when --top is smaller: the default
                // of 10 gives 5, and --top 3 gives 3.
                printResults(model, lineResults[l], std::min<std::size_t>(std::size_t(top), 5));
            }
        }
        printOut(model.statusText() + u"\n"_s);
    }
    // An empty list is no failure of the run: the output, with the status text, has been printed
    // by now, and only the exit code tells a script that nothing was found.
    return ranked.empty() ? noResult : ok;
}

} // namespace GlyphwickCli
