// glyphwick-cli identify: extraction as `lines` does, the given texts on the lines, then the
// scan over every installed face, printed best first.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "QuorKit/Language.h"
#include "cli/CliCommon.h"
#include "engine/binarize.h"
#include "engine/overlay.h"
#include "engine/score.h"
#include "engine/segment.h"

namespace GlyphwickCli {
namespace {

constexpr std::size_t keptResults = 120;
constexpr std::size_t overlaidResults = 60;

// Spaces and tabs at both ends go; line breaks stay.
QString trimmedText(const QString& text) {
    auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0, end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QImage toQImage(const MatchEngine::RgbaImage& image) {
    QImage out(int(image.w), int(image.h), QImage::Format_RGBA8888);
    if (out.isNull())
        return {};
    for (int y = 0; y < out.height(); ++y)
        std::copy_n(image.px.data() + std::size_t(y) * std::size_t(image.w) * 4, std::size_t(image.w) * 4, out.scanLine(y));
    return out;
}

// A face's PostScript name comes from a font file: keep only characters that are safe in a file
// name, so that no name can point outside the chosen folder.
QString safeFileStem(const std::string& postScriptName) {
    QString stem = QString::fromStdString(postScriptName);
    stem.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    while (stem.startsWith(u'.'))
        stem.remove(0, 1);
    return stem.isEmpty() ? QStringLiteral("face") : stem;
}

// A progress bar on a terminal; the engine reports from several threads, possibly out of order.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    void report(std::int64_t done, std::int64_t total) {
        if (!enabled_)
            return;
        std::lock_guard lock(mutex_);
        if (done <= shown_)
            return;
        shown_ = done;
        const int width = 30;
        const int filled = int(width * done / std::max<std::int64_t>(1, total));
        std::fprintf(stderr, "\r[%s%s] %lld/%lld", std::string(std::size_t(filled), '#').c_str(),
                     std::string(std::size_t(width - filled), ' ').c_str(), static_cast<long long>(done),
                     static_cast<long long>(total));
        std::fflush(stderr);
    }
    void finish() {
        if (enabled_ && shown_ > 0)
            std::fputs("\n", stderr);
    }

private:
    bool enabled_;
    std::mutex mutex_;
    std::int64_t shown_ = 0;
};

} // namespace

int runIdentify(const QStringList& args) {
    QCommandLineParser parser;
    parser.addPositionalArgument("PICTURE", tr("Image à lire.", "Picture to read."));
    parser.addOption({"text", tr("Texte de la ligne suivante, de haut en bas (répétable).",
                                 "Text of the next line, top to bottom (repeatable)."), "TEXT"});
    parser.addOption({"json", tr("Sortie JSON.", "JSON output.")});
    parser.addOption({"top", tr("Nombre de résultats affichés (10 par défaut).", "Number of results shown (default 10)."), "N"});
    parser.addOption({"overlays", tr("Dossier où écrire les superpositions PNG des résultats affichés.",
                                     "Folder to write the overlay PNGs of the shown results to."), "DIR"});
    addExtractOptions(parser);
    if (auto stop = parseCommand(parser, args,
                                 tr("Cherche la police des lignes de l'image parmi les polices installées.",
                                    "Finds the font of the picture's lines among the installed fonts."),
                                 1))
        return *stop;
    int top = 10;
    if (parser.isSet("top")) {
        bool valid = false;
        top = parser.value("top").toInt(&valid);
        if (!valid || top < 1 || top > int(keptResults)) {
            printErr(tr("--top attend un entier de 1 à 120.\n", "--top expects a whole number from 1 to 120.\n"));
            return badUsage;
        }
    }
    QString error;
    const auto choice = readExtractOptions(parser, error);
    if (!choice) {
        printErr(error + "\n");
        return badUsage;
    }
    const QString overlayDir = parser.value("overlays");
    if (!overlayDir.isEmpty() && !QDir().mkpath(overlayDir)) {
        printErr(tr("Impossible d'écrire : ", "Cannot write: ") + overlayDir + "\n");
        return cannotWrite;
    }

    const QString path = parser.positionalArguments().constFirst();
    auto picture = loadPicture(path);
    if (!picture)
        return unreadablePicture;
    MatchEngine::ExtractOptions options = choice->options;
    options.lightOnDark = choice->forcedLightOnDark.value_or(Glyphwick::meanSuggestsLightOnDark(picture->gray));
    auto lines = MatchEngine::segmentLines(MatchEngine::binarize(picture->gray, options), options.minLineHeightRatio);
    const QStringList texts = parser.values("text");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i].text = i < std::size_t(texts.size()) ? texts.at(qsizetype(i)).toStdString() : std::string();
        lines[i].enabled = i < std::size_t(texts.size());
    }

    // The lines a scan compares: enabled, with text left after trimming, carrying that text.
    std::vector<MatchEngine::RefLine> selection;
    for (const auto& line : lines) {
        const QString text = trimmedText(QString::fromStdString(line.text));
        if (line.enabled && !text.isEmpty()) {
            selection.push_back(line);
            selection.back().text = text.toStdString();
        }
    }

    const std::vector<MatchEngine::Face> faces = MatchEngine::installedFaces();
    std::vector<MatchEngine::MatchResult> ranked;
    std::map<std::string, std::vector<QImage>> overlays;
    QString status;
    double seconds = 0;
    if (selection.empty()) {
        status = tr("Renseigne le texte d'au moins une ligne.", "Enter the text of at least one line.");
    } else {
        QElapsedTimer timer;
        timer.start();
        ProgressBar bar(!parser.isSet("json") && isatty(STDERR_FILENO));
        ranked = MatchEngine::rank(selection, faces, [&](std::int64_t done, std::int64_t total) { bar.report(done, total); });
        bar.finish();
        if (ranked.size() > keptResults)
            ranked.resize(keptResults);
        for (std::size_t i = 0; i < std::min(overlaidResults, ranked.size()); ++i) {
            std::vector<QImage> pictures;
            for (const auto& line : selection)
                if (auto image = MatchEngine::overlayImage(line, ranked[i].face, 200, ranked[i].shear))
                    pictures.push_back(toQImage(*image));
            overlays[ranked[i].face.postScriptName] = std::move(pictures);
        }
        seconds = double(timer.elapsed()) / 1000.0;
        if (ranked.empty())
            status = tr("Aucune police ne contient toutes ces lettres.", "No font contains all these letters.");
        else
            status = QString::fromUtf8(QuorKit::localized("%1 polices comparées en %2 s — meilleure : %3 (%4 %)",
                                                          "%1 fonts compared in %2 s — best: %3 (%4 %)"))
                         .arg(qsizetype(faces.size()))
                         .arg(seconds, 0, 'f', 1)
                         .arg(QString::fromStdString(MatchEngine::displayName(ranked.front().face)))
                         .arg(ranked.front().score * 100.0, 0, 'f', 1);
    }

    const std::size_t shown = std::min(std::size_t(top), ranked.size());
    if (!overlayDir.isEmpty()) {
        for (std::size_t i = 0; i < shown; ++i) {
            const auto found = overlays.find(ranked[i].face.postScriptName);
            if (found == overlays.end())
                continue;
            for (std::size_t k = 0; k < found->second.size(); ++k) {
                const QString file = QDir(overlayDir).filePath(QStringLiteral("%1-%2-line%3.png")
                                                                   .arg(i + 1, 3, 10, QChar(u'0'))
                                                                   .arg(safeFileStem(ranked[i].face.postScriptName))
                                                                   .arg(k + 1));
                if (!found->second[k].save(file, "PNG")) {
                    printErr(tr("Impossible d'écrire : ", "Cannot write: ") + file + "\n");
                    return cannotWrite;
                }
            }
        }
    }

    if (parser.isSet("json")) {
        QJsonArray jsonLines;
        for (const auto& line : lines)
            jsonLines.append(QJsonObject{
                {"box", QJsonArray{qint64(line.box.x), qint64(line.box.y), qint64(line.box.width), qint64(line.box.height)}},
                {"text", QString::fromStdString(line.text)},
                {"enabled", line.enabled}});
        QJsonArray results;
        for (std::size_t i = 0; i < shown; ++i) {
            const auto& r = ranked[i];
            QJsonArray perLine;
            for (double v : r.perLine)
                perLine.append(v);
            results.append(QJsonObject{{"rank", qint64(i + 1)},
                                       {"postScriptName", QString::fromStdString(r.face.postScriptName)},
                                       {"family", QString::fromStdString(r.face.family)},
                                       {"style", QString::fromStdString(r.face.style)},
                                       {"fullName", QString::fromStdString(r.face.fullName)},
                                       {"displayName", QString::fromStdString(MatchEngine::displayName(r.face))},
                                       {"score", r.score},
                                       {"perLine", perLine},
                                       {"shear", r.shear},
                                       {"widthRatio", r.widthRatio},
                                       {"label", QString::fromStdString(MatchEngine::slantWidthLabel(r))},
                                       {"file", QString::fromStdString(r.face.file)}});
        }
        const QJsonObject root{
            {"picture", QJsonObject{{"name", QFileInfo(path).fileName()},
                                    {"width", qint64(picture->gray.w)},
                                    {"height", qint64(picture->gray.h)}}},
            {"lightOnDark", options.lightOnDark},
            {"lines", jsonLines},
            {"faces", qint64(faces.size())},
            {"seconds", seconds},
            {"results", results},
            {"status", status},
        };
        printOut(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)));
    } else {
        for (std::size_t i = 0; i < shown; ++i) {
            const auto& r = ranked[i];
            printOut(QStringLiteral("%1. %2  %3 %  %4  [%5]\n")
                         .arg(i + 1, 3)
                         .arg(QString::fromStdString(MatchEngine::displayName(r.face)))
                         .arg(r.score * 100.0, 0, 'f', 1)
                         .arg(QString::fromStdString(MatchEngine::slantWidthLabel(r)))
                         .arg(QString::fromStdString(r.face.postScriptName)));
        }
        printOut(status + "\n");
    }
    return ranked.empty() ? noResult : ok;
}

} // namespace GlyphwickCli
