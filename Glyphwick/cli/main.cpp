// glyphwick-cli: the headless front end. `lines` and `identify` drive the same ScanModel as the
// window; `mask` writes the engine's silhouette; `fonts` lists the catalogue.
#include <QGuiApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CliCommon.h"
#include "engine/binarize.h"
#include "i18n/Translations.h"
#include "model/ResultLabels.h"
#include "model/ScanModel.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <variant>

using namespace Qt::StringLiterals;

using namespace GlyphwickCli;

namespace {

// The program's own help, shown with --help and after a command it does not know.
const char* const commandsHelp = QT_TRANSLATE_NOOP("CliText",
    "Usage: glyphwick-cli COMMAND [options]\n\n"
    "Commands:\n"
    "  mask PICTURE -o OUT.png    writes the silhouette (ink white on black)\n"
    "  lines PICTURE [--json] [--no-ocr] [--straighten auto|off]\n"
    "                             lists the detected text lines, top to bottom, with their text\n"
    "  fonts [--json]             lists the installed font faces, in scan order\n"
    "  identify PICTURE [--text TEXT ...] [--json] [--top N] [--straighten auto|off] [--overlays DIR]\n"
    "                             ranks the installed fonts by likeness\n\n"
    "\"glyphwick-cli COMMAND --help\" describes a command's options.\n");

struct Extraction {
    Glyphwick::DecodedPicture picture;
    MatchEngine::ExtractOptions options;
    MatchEngine::Mask mask;
};

// Decodes the picture and binarises it with the command's options.
std::variant<int, Extraction> extract(const QCommandLineParser& parser) {
    QString error;
    const auto choice = readExtractOptions(parser, error);
    if (!choice) {
        printErr(error + u"\n"_s);
        return badUsage;
    }
    auto picture = loadPicture(parser.positionalArguments().constFirst());
    if (!picture)
        return unreadablePicture;
    Extraction e{std::move(*picture), choice->options, {}};
    e.options.lightOnDark = choice->forcedLightOnDark.value_or(Glyphwick::meanSuggestsLightOnDark(e.picture.gray));
    e.mask = MatchEngine::binarize(e.picture.gray, e.options);
    return e;
}

int runMask(const QStringList& args) {
    QCommandLineParser parser;
    parser.addPositionalArgument(u"PICTURE"_s, CliText::tr("Picture to read."));
    parser.addOption({{u"o"_s, u"output"_s}, CliText::tr("PNG file to write."), u"OUT.png"_s});
    addExtractOptions(parser);
    if (auto stop = parseCommand(parser, args, CliText::tr("Writes the picture's silhouette."), 1))
        return *stop;
    if (!parser.isSet(u"output"_s)) {
        printErr(CliText::tr("-o OUT.png is missing.\n"));
        return badUsage;
    }
    auto result = extract(parser);
    if (auto* code = std::get_if<int>(&result))
        return *code;
    const auto& e = std::get<Extraction>(result);
    const auto image = MatchEngine::maskImage(e.mask);
    const QString out = parser.value(u"output"_s);
    if (!image || !Glyphwick::toQImage(*image).save(out, "PNG")) {
        printErr(CliText::tr("Cannot write: %1\n").arg(out));
        return cannotWrite;
    }
    return ok;
}

int runLines(const QStringList& args) {
    QCommandLineParser parser;
    parser.addPositionalArgument(u"PICTURE"_s, CliText::tr("Picture to read."));
    parser.addOption({u"json"_s, CliText::tr("JSON output.")});
    parser.addOption({u"no-ocr"_s, CliText::tr("No text recognition (empty texts).")});
    addExtractOptions(parser);
    addStraightenOption(parser);
    if (auto stop = parseCommand(parser, args,
                                 CliText::tr("Lists the picture's text lines, top to bottom, with their recognised text."),
                                 1))
        return *stop;
    Glyphwick::ScanModel model;
    if (QString error; !readStraightenOption(parser, model, error)) {
        printErr(error + u"\n"_s);
        return badUsage;
    }
    if (auto stop = loadIntoModel(model, parser, !parser.isSet(u"no-ocr"_s)))
        return *stop;
    const auto& lines = model.lines();
    const auto& gray = *model.gray();
    const bool lightOnDark = model.options().lightOnDark;
    const QString name = QFileInfo(parser.positionalArguments().constFirst()).fileName();

    if (parser.isSet(u"json"_s)) {
        QJsonArray jsonLines;
        for (const auto& line : lines)
            jsonLines.append(lineJson(line));
        const QJsonObject root{
            {u"picture"_s, QJsonObject{{u"name"_s, name}, {u"width"_s, qint64(gray.w)}, {u"height"_s, qint64(gray.h)}}},
            {u"lightOnDark"_s, lightOnDark},
            {u"lines"_s, jsonLines},
        };
        printOut(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)));
        return ok;
    }
    printOut(QStringLiteral("%1 — %2×%3 px — %4\n")
                 .arg(name)
                 .arg(gray.w)
                 .arg(gray.h)
                 .arg(lightOnDark ? CliText::tr("light on dark") : CliText::tr("dark on light")));
    int index = 0;
    for (const auto& line : lines) {
        // A straightened line says what was taken out of it, in brackets after its box.
        const QString straightened = line.straight ? Glyphwick::straightenedLabel(*line.straight) : QString();
        printOut(QStringLiteral("%1 %2: x=%3 y=%4 %5×%6%7  %8\n")
                     .arg(CliText::tr("line"))
                     .arg(++index)
                     .arg(qint64(line.box.x))
                     .arg(qint64(line.box.y))
                     .arg(qint64(line.box.width))
                     .arg(qint64(line.box.height))
                     .arg(straightened.isEmpty() ? QString() : u" ["_s + straightened + u"]"_s)
                     .arg(QString::fromStdString(line.text)));
    }
    if (lines.empty())
        printOut(CliText::tr("No text line found.\n"));
    return ok;
}

} // namespace

// Decoder libraries report through Qt's warnings ("libpng error: ..."); the command's own messages
// are the outcome, so those stay quiet unless GLYPHWICK_DEBUG is set.
static void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg || qEnvironmentVariableIsSet("GLYPHWICK_DEBUG"))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Tesseract's OpenMP runtime reads OMP_THREAD_LIMIT once, when it is loaded (before main), and
// without a limit recognition runs several times slower on small machines. The launchers set it;
// a start without it runs the program again with it set (execution simply goes on at the slower
// speed if that fails).
static void ensureOmpThreadLimit(char** argv) {
    if (std::getenv("OMP_THREAD_LIMIT"))
        return;
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    ::execv("/proc/self/exe", argv);
}

int main(int argc, char** argv) {
    ensureOmpThreadLimit(argv);
    qInstallMessageHandler(quietMessages);
    // The scan model is Qt Gui (pictures, overlays): a GUI application without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"glyphwick-cli"_s);
    Glyphwick::installTranslations();
    const QStringList args = QCoreApplication::arguments();
    const QString command = args.size() > 1 ? args.at(1) : QString();
    // Each command parses its own options, with the command word standing as the program name.
    QStringList rest = args.mid(1);
    if (command == u"mask"_s)
        return runMask(rest);
    if (command == u"lines"_s)
        return runLines(rest);
    if (command == u"fonts"_s)
        return runFonts(rest);
    if (command == u"identify"_s)
        return runIdentify(rest);
    if (command == u"--help"_s || command == u"-h"_s || command == u"help"_s) {
        printOut(CliText::tr(commandsHelp));
        return ok;
    }
    printErr(CliText::tr(commandsHelp));
    return badUsage;
}
