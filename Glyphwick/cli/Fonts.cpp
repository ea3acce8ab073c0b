// glyphwick-cli fonts: the catalogue of installed faces that a scan goes through, in its order.
#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CliCommon.h"
#include "engine/catalogue.h"

namespace GlyphwickCli {

int runFonts(const QStringList& args) {
    QCommandLineParser parser;
    parser.addOption({"json", CliText::tr("JSON output.")});
    if (auto stop = parseCommand(parser, args,
                                 CliText::tr("Lists the installed font faces that a scan compares, in its order."),
                                 0))
        return *stop;

    const auto faces = MatchEngine::installedFaces();
    if (parser.isSet("json")) {
        QJsonArray list;
        for (const auto& face : faces)
            list.append(QJsonObject{{"postScriptName", QString::fromStdString(face.postScriptName)},
                                    {"family", QString::fromStdString(face.family)},
                                    {"style", QString::fromStdString(face.style)},
                                    {"fullName", QString::fromStdString(face.fullName)},
                                    {"displayName", QString::fromStdString(MatchEngine::displayName(face))},
                                    {"file", QString::fromStdString(face.file)},
                                    {"index", qint64(face.index)}});
        printOut(QString::fromUtf8(QJsonDocument(QJsonObject{{"faces", list}}).toJson(QJsonDocument::Indented)));
    } else {
        for (const auto& face : faces)
            printOut(QStringLiteral("%1\t%2\t%3\n")
                         .arg(QString::fromStdString(face.postScriptName),
                              QString::fromStdString(MatchEngine::displayName(face)),
                              QString::fromStdString(face.file)));
    }
    if (faces.empty()) {
        printErr(CliText::tr("No usable installed font face.\n"));
        return noResult;
    }
    return ok;
}

} // namespace GlyphwickCli
