#include "cli/CliCommon.h"

#include <QFileInfo>
#include <QUrl>
#include <cstdio>

#include "QuorKit/Language.h"
#include "model/ScanModel.h"

namespace GlyphwickCli {

QString tr(const char* french, const char* english) {
    return QString::fromUtf8(QuorKit::localized(french, english));
}

void printOut(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
}

void printErr(const QString& text) {
    std::fputs(text.toUtf8().constData(), stderr);
}

std::optional<int> parseCommand(QCommandLineParser& parser, const QStringList& args, const QString& synopsis,
                                int pictures) {
    parser.setApplicationDescription(synopsis);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, tr("Affiche cette aide.", "Shows this help."));
    parser.addOption(help);
    if (!parser.parse(args)) {
        printErr(parser.errorText() + "\n");
        return badUsage;
    }
    if (parser.isSet(help)) {
        printOut(parser.helpText());
        return ok;
    }
    if (parser.positionalArguments().size() != pictures) {
        printErr((pictures == 0 ? tr("Cette commande ne prend pas d'argument.\n", "This command takes no argument.\n")
                                : tr("Il faut une seule IMAGE.\n", "Exactly one PICTURE is needed.\n")) +
                 parser.helpText());
        return badUsage;
    }
    return std::nullopt;
}

void addExtractOptions(QCommandLineParser& parser) {
    parser.addOption({"light-on-dark", tr("Lettres claires sur fond sombre.", "Light letters on a dark ground.")});
    parser.addOption({"dark-on-light", tr("Lettres sombres sur fond clair.", "Dark letters on a light ground.")});
    parser.addOption({"threshold",
                      tr("Biais du seuil d'encre sûre, de 0 à 1 (0,4 par défaut).",
                         "Certain-ink threshold bias, 0 to 1 (default 0.4)."),
                      "B"});
    parser.addOption({"bevel",
                      tr("Rayon de récupération des biseaux en pixels, de 0 à 100 (6 par défaut).",
                         "Bevel recovery radius in pixels, 0 to 100 (default 6)."),
                      "R"});
}

std::optional<ExtractChoice> readExtractOptions(const QCommandLineParser& parser, QString& error) {
    ExtractChoice choice;
    if (parser.isSet("light-on-dark") && parser.isSet("dark-on-light")) {
        error = tr("--light-on-dark et --dark-on-light s'excluent.", "--light-on-dark and --dark-on-light exclude each other.");
        return std::nullopt;
    }
    if (parser.isSet("light-on-dark"))
        choice.forcedLightOnDark = true;
    else if (parser.isSet("dark-on-light"))
        choice.forcedLightOnDark = false;
    if (parser.isSet("threshold")) {
        bool valid = false;
        const double bias = parser.value("threshold").toDouble(&valid);
        if (!valid || !(bias >= 0.0 && bias <= 1.0)) {
            error = tr("--threshold attend un nombre de 0 à 1.", "--threshold expects a number from 0 to 1.");
            return std::nullopt;
        }
        choice.options.thresholdBias = bias;
    }
    if (parser.isSet("bevel")) {
        bool valid = false;
        const int radius = parser.value("bevel").toInt(&valid);
        if (!valid || radius < 0 || radius > 100) {
            error = tr("--bevel attend un entier de 0 à 100.", "--bevel expects a whole number from 0 to 100.");
            return std::nullopt;
        }
        choice.options.recover = radius;
    }
    return choice;
}

std::optional<Glyphwick::DecodedPicture> loadPicture(const QString& path) {
    auto picture = Glyphwick::decodePictureFile(path);
    if (!picture)
        printErr(tr("Image illisible : ", "Unreadable picture: ") + QFileInfo(path).fileName() + "\n");
    return picture;
}

std::optional<int> loadIntoModel(Glyphwick::ScanModel& model, const QCommandLineParser& parser, bool recognize) {
    QString error;
    const auto choice = readExtractOptions(parser, error);
    if (!choice) {
        printErr(error + "\n");
        return badUsage;
    }
    model.setRecognizeOnLoad(recognize);
    // The load keeps the threshold and bevel and chooses the polarity from the picture.
    model.setOptions(choice->options);
    const QString path = parser.positionalArguments().constFirst();
    model.loadFile(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    if (model.cg().isNull() || !model.gray()) {
        printErr(model.statusText() + "\n");
        return unreadablePicture;
    }
    if (choice->forcedLightOnDark && *choice->forcedLightOnDark != model.options().lightOnDark) {
        auto options = model.options();
        options.lightOnDark = *choice->forcedLightOnDark;
        model.setOptions(options);
        model.extractLines(recognize);
    }
    return std::nullopt;
}

} // namespace GlyphwickCli
