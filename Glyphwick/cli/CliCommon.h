#pragma once

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <optional>

#include "engine/raster.h"
#include "model/Picture.h"

namespace Glyphwick {
class ScanModel;
}

// Pieces every command of glyphwick-cli shares: exit codes, the extraction options, output.
namespace GlyphwickCli {

enum Exit : int {
    ok = 0,
    noResult = 1,   // the run worked but found nothing to report
    badUsage = 2,
    unreadablePicture = 3,
    cannotWrite = 4,
};

// Adds -h/--help and parses a command's arguments, which must hold `pictures` positional
// arguments (0 or 1). Returns an exit code when the command must stop here (help shown, or bad
// usage reported).
std::optional<int> parseCommand(QCommandLineParser& parser, const QStringList& args, const QString& synopsis,
                                int pictures);

// Adds --light-on-dark, --dark-on-light, --threshold and --bevel to a command's parser.
void addExtractOptions(QCommandLineParser& parser);

// Reads the extraction options; the polarity comes from the picture's mean grey level unless a
// flag forces it. Returns an error text for bad values.
struct ExtractChoice {
    MatchEngine::ExtractOptions options;
    std::optional<bool> forcedLightOnDark;
};
std::optional<ExtractChoice> readExtractOptions(const QCommandLineParser& parser, QString& error);

// Decodes PICTURE; on failure prints the unreadable-picture message and returns nothing.
std::optional<Glyphwick::DecodedPicture> loadPicture(const QString& path);

// Reads PICTURE (the parser's positional argument) into the model as the window would: the
// threshold and bevel options before the load, the load itself (with recognition when
// `recognize`), then a forced polarity that differs from the picture's own through setOptions
// and a new extraction. Returns an exit code when the command must stop: bad options (message
// on stderr), or an unreadable picture (the model's status message on stderr).
std::optional<int> loadIntoModel(Glyphwick::ScanModel& model, const QCommandLineParser& parser, bool recognize);

// Adds --fonts DIR (repeatable): font folders compared beside the installed faces.
void addFontFolderOption(QCommandLineParser& parser);
// Gives the model the --fonts folders (and never the window's remembered ones) and reads them.
// A folder that is missing, not a folder or unreadable stops the command: its message on stderr
// and the bad-usage exit code. What could not be read inside a folder is said on stderr; the
// faces that could be read are kept.
std::optional<int> readFontFolders(const QCommandLineParser& parser, Glyphwick::ScanModel& model);

// Texts of the command line, in English in the source and translated by the installed translator.
struct CliText {
    Q_DECLARE_TR_FUNCTIONS(CliText)
};

void printOut(const QString& text);
// The commands (each parses its own arguments; args[0] is the command word).
int runIdentify(const QStringList& args);
int runFonts(const QStringList& args);

void printErr(const QString& text);

} // namespace GlyphwickCli
