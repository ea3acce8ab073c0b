// glyphwick-cli fonts: the catalogue of installed faces that a scan goes through, in its order.
#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CliCommon.h"
#include "engine/catalogue.h"
#include "model/ScanModel.h"

using namespace Qt::StringLiterals;

namespace GlyphwickCli {

// Goes in one pass from arguments to folders to catalogue to output. The options are added before
// parseCommand so that it accepts them and lists them in the help.
int runFonts(const QStringList& args) {
    QCommandLineParser parser;
    parser.addOption({u"json"_s, CliText::tr("JSON output.")});
    addFontFolderOption(parser);
    if (auto stop = parseCommand(parser, args,
                                 CliText::tr("Lists the installed font faces that a scan compares, in its order."),
                                 0))
        return *stop;

    // The catalogue as a scan builds it: the installed faces and those of the --fonts folders.
    Glyphwick::ScanModel model;
    // A folder that cannot be read stops the command before any face is printed.
    if (auto stop = readFontFolders(parser, model))
        return *stop;
    // Comes after the folders have been read, so that their faces can join the list.
    model.ensureFaces();
    const auto& faces = model.faces();
    // Both forms walk `faces` from front to back, so an entry's place in the output is its place
    // in the catalogue.
    if (parser.isSet(u"json"_s)) {
        QJsonArray list;
        for (const auto& face : faces)
            list.append(QJsonObject{{u"postScriptName"_s, QString::fromStdString(face.postScriptName)},
                                    {u"family"_s, QString::fromStdString(face.family)},
                                    {u"style"_s, QString::fromStdString(face.style)},
                                    {u"fullName"_s, QString::fromStdString(face.fullName)},
                                    {u"displayName"_s, QString::fromStdString(MatchEngine::displayName(face))},
                                    {u"file"_s, QString::fromStdString(face.file)},
                                    {u"index"_s, qint64(face.index)},
                                    {u"installed"_s, face.installed}});
        printOut(QString::fromUtf8(QJsonDocument(QJsonObject{{u"faces"_s, list}}).toJson(QJsonDocument::Indented)));
    } else {
        // Tabs separate the three columns, so a display name with spaces stays in one column.
        for (const auto& face : faces)
            printOut(QStringLiteral("%1\t%2\t%3\n")
                         .arg(QString::fromStdString(face.postScriptName),
                              QString::fromStdString(MatchEngine::displayName(face)),
                              QString::fromStdString(face.file)));
    }
    // Checked after the output, so an empty catalogue still gives valid JSON with an empty `faces`
    // array on stdout; the message goes to stderr and the exit code is 1.
    if (faces.empty()) {
        printErr(CliText::tr("No usable installed font face.\n"));
        return noResult;
    }
    return ok;
}

} // namespace GlyphwickCli
