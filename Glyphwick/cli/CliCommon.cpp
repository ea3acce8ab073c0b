/*
 * Turns a command's options into settings of the scan model, with usage errors written to standard
 * error. A command first adds its options to the parser, then calls parseCommand, then the
 * functions that read the values, because an option not yet added is refused as unknown. Steps
 * that can end the command return an optional exit code: a value means stop with it, nothing means
 * go on. The option readers touch no stream and hand back an error text without a line break,
 * which the caller prints.
 */
#include "cli/CliCommon.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QUrl>
#include <cstdio>

#include "model/ScanModel.h"
#include "model/StatusText.h"

using namespace Qt::StringLiterals;

namespace GlyphwickCli {

void printOut(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
}

void printErr(const QString& text) {
    std::fputs(text.toUtf8().constData(), stderr);
}

// The first item of `args` is skipped as the program's name. parse() is used because process()
// would end the program itself on an error or on help. Help is looked at before the pictures are
// counted, so `--help` works without a PICTURE, but an unknown option beside it is still a usage
// error.
std::optional<int> parseCommand(QCommandLineParser& parser, const QStringList& args, const QString& synopsis,
                                int pictures) {
    parser.setApplicationDescription(synopsis);
    // Makes `-bevel 6` mean `--bevel 6`; by default Qt would read it as the run of short options
    // b, e, v, e, l.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({u"h"_s, u"help"_s}, CliText::tr("Shows this help."));
    parser.addOption(help);
    if (!parser.parse(args)) {
        printErr(parser.errorText() + u"\n"_s);
        return badUsage;
    }
    if (parser.isSet(help)) {
        printOut(parser.helpText());
        return ok;
    }
    if (parser.positionalArguments().size() != pictures) {
        printErr((pictures == 0 ? CliText::tr("This command takes no argument.\n")
                                : CliText::tr("Exactly one PICTURE is needed.\n")) +
                 parser.helpText());
        return badUsage;
    }
    return std::nullopt;
}

// The defaults named in these texts are only words: an option left out keeps the value
// ExtractChoice starts with, or the model's for whole strokes, so a changed default must be
// changed here too.
void addExtractOptions(QCommandLineParser& parser) {
    parser.addOption({u"light-on-dark"_s, CliText::tr("Light letters on a dark ground.")});
    parser.addOption({u"dark-on-light"_s, CliText::tr("Dark letters on a light ground.")});
    parser.addOption({u"threshold"_s,
                      CliText::tr("Certain-ink threshold bias, 0 to 1 (default 0.4)."),
                      u"B"_s});
    parser.addOption({u"bevel"_s,
                      CliText::tr("Bevel recovery radius in pixels, 0 to 100 (default 6)."),
                      u"R"_s});
    parser.addOption({u"whole-strokes"_s,
                      CliText::tr("Certain ink lowered where blur leaves too little of it, so that blurred thin "
                                  "strokes stay whole: on or off (the default)."),
                      u"on|off"_s});
}

void addStraightenOption(QCommandLineParser& parser) {
    parser.addOption({u"straighten"_s,
                      CliText::tr("auto (turned and keystoned lines made level before they are compared and "
                                  "read; the default) or off (the lines as found)."),
                      u"MODE"_s});
}

// Without the option, or with a wrong mode, the model keeps the setting it had.
bool readStraightenOption(const QCommandLineParser& parser, Glyphwick::ScanModel& model, QString& error) {
    if (!parser.isSet(u"straighten"_s))
        return true;
    const QString mode = parser.value(u"straighten"_s);
    if (mode != QLatin1String("auto") && mode != QLatin1String("off")) {
        error = CliText::tr("--straighten expects auto or off.");
        return false;
    }
    model.setStraightenLines(mode == QLatin1String("auto"));
    return true;
}

// A line that was not straightened gives angle and keystone 0, as a level one could, so
// "straightened" is what tells them apart.
QJsonObject lineJson(const MatchEngine::RefLine& line) {
    return {{u"box"_s, QJsonArray{qint64(line.box.x), qint64(line.box.y), qint64(line.box.width), qint64(line.box.height)}},
            {u"text"_s, QString::fromStdString(line.text)},
            {u"straightened"_s, line.straight.has_value()},
            {u"angle"_s, line.straight ? line.straight->degrees : 0.0},
            {u"keystone"_s, line.straight ? line.straight->keystone : 0.0},
            {u"geometryUnread"_s, line.geometryUnread},
            {u"blur"_s, line.blur}};
}

// The polarity stays unset when neither flag is given, which loadIntoModel takes as leave to keep
// the one found in the picture.
std::optional<ExtractChoice> readExtractOptions(const QCommandLineParser& parser, QString& error) {
    ExtractChoice choice;
    if (parser.isSet(u"light-on-dark"_s) && parser.isSet(u"dark-on-light"_s)) {
        error = CliText::tr("--light-on-dark and --dark-on-light exclude each other.");
        return std::nullopt;
    }
    if (parser.isSet(u"light-on-dark"_s))
        choice.forcedLightOnDark = true;
    else if (parser.isSet(u"dark-on-light"_s))
        choice.forcedLightOnDark = false;
    if (parser.isSet(u"threshold"_s)) {
        bool valid = false;
        const double bias = parser.value(u"threshold"_s).toDouble(&valid);
        if (!valid || !(bias >= 0.0 && bias <= 1.0)) {
            error = CliText::tr("--threshold expects a number from 0 to 1.");
            return std::nullopt;
        }
        choice.options.thresholdBias = bias;
    }
    if (parser.isSet(u"bevel"_s)) {
        bool valid = false;
        const int radius = parser.value(u"bevel"_s).toInt(&valid);
        if (!valid || radius < 0 || radius > 100) {
            error = CliText::tr("--bevel expects a whole number from 0 to 100.");
            return std::nullopt;
        }
        choice.options.recover = radius;
    }
    choice.options.wholeStrokes = Glyphwick::ScanModel::wholeStrokesByDefault;
    if (parser.isSet(u"whole-strokes"_s)) {
        const QString value = parser.value(u"whole-strokes"_s);
        if (value != QLatin1String("on") && value != QLatin1String("off")) {
            // The translated text ends in a line break, trimmed here because the caller adds its
            // own.
            error = CliText::tr("--%1 expects on or off.\n").arg(u"whole-strokes"_s).trimmed();
            return std::nullopt;
        }
        choice.options.wholeStrokes = value == QLatin1String("on");
    }
    return choice;
}

std::optional<Glyphwick::DecodedPicture> loadPicture(const QString& path) {
    auto picture = Glyphwick::decodePictureFile(path);
    if (!picture)
        printErr(Glyphwick::StatusText::unreadableFile(QFileInfo(path).fileName()) + u"\n"_s);
    return picture;
}

void addFontFolderOption(QCommandLineParser& parser) {
    parser.addOption({u"fonts"_s,
                      CliText::tr("Folder of fonts to compare beside the installed ones, without installing them "
                                  "(repeatable)."),
                      u"DIR"_s});
}

// Problems do not end the loop, so one run reports all the unusable folders before the command
// stops; a mere warning is printed and lets it go on.
std::optional<int> readFontFolders(const QCommandLineParser& parser, Glyphwick::ScanModel& model) {
    auto& folders = model.fontFolders();
    folders.setSettingsFile({});
    for (const QString& folder : parser.values(u"fonts"_s))
        folders.add(folder);
    // The loop below looks at what the readings found, so they must have ended first.
    folders.waitForReadings();
    std::optional<int> stop;
    for (const auto& folder : folders.folders()) {
        if (folder.scan.problem != MatchEngine::FolderProblem::none) {
            printErr(CliText::tr("Font folder %1: %2\n").arg(folder.path, Glyphwick::folderSummary(folder)));
            stop = badUsage;
        } else if (const QString warning = Glyphwick::folderWarning(folder); !warning.isEmpty()) {
            printErr(CliText::tr("Font folder %1: %2\n").arg(folder.path, warning));
        }
    }
    return stop;
}

// Needs a parser that parseCommand accepted with one picture, since constFirst() on an empty list
// is undefined. Options are checked before the picture is opened, so a usage error costs no
// decoding.
std::optional<int> loadIntoModel(Glyphwick::ScanModel& model, const QCommandLineParser& parser, bool recognize) {
    QString error;
    const auto choice = readExtractOptions(parser, error);
    if (!choice) {
        printErr(error + u"\n"_s);
        return badUsage;
    }
    model.setRecognizeOnLoad(recognize);
    // The load keeps the threshold and bevel and chooses the polarity from the picture.
    model.setOptions(choice->options);
    const QString path = parser.positionalArguments().constFirst();
    model.loadFile(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    // The outcome is read straight after loadFile, so this relies on the load being done when the
    // call returns.
    if (model.sourceImage().isNull() || !model.gray()) {
        printErr(model.statusText() + u"\n"_s);
        return unreadablePicture;
    }
    // A forced polarity can only be applied after the load, which would override it. If the
    // picture was taken as dark on light (false), `--light-on-dark` (true) differs and the lines
    // are extracted again, while `--dark-on-light` agrees and costs no second pass.
    if (choice->forcedLightOnDark && *choice->forcedLightOnDark != model.options().lightOnDark) {
        auto options = model.options();
        options.lightOnDark = *choice->forcedLightOnDark;
        model.setOptions(options);
        model.extractLines(recognize);
    }
    // Lines printed without their texts for want of the recogniser's models say why.
    if (model.statusText() == Glyphwick::StatusText::recognitionUnavailable())
        printErr(model.statusText() + u"\n"_s);
    return std::nullopt;
}

} // namespace GlyphwickCli
