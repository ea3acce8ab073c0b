#include "model/StatusText.h"

#include "QuorKit/Language.h"

#include <charconv>

namespace Glyphwick::StatusText {
namespace {

QString pick(const char* french, const char* english) {
    return QString::fromUtf8(QuorKit::localized(french, english));
}

// "%.1f" as C's printf writes it (the exact binary value rounded to nearest, a decimal point
// whatever the user's locale): 2.25 gives "2.2", 12.35 gives "12.3" (it is 12.3499...).
QString oneDecimal(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    if (error != std::errc())
        return QStringLiteral("?");
    return QString::fromLatin1(buffer, end - buffer);
}

} // namespace

QString initial() {
    return pick("Dépose une image, colle-la (⇧⌘V) ou ouvre un fichier.",
                "Drop a picture, paste it (⇧⌘V) or open a file.");
}

QString unreadableFile(const QString& fileName) {
    return pick("Image illisible : ", "Unreadable picture: ") + fileName;
}

QString unreadablePicture() {
    return pick("Image illisible.", "Unreadable picture.");
}

QString loaded(const QString& name, qint64 w, qint64 h) {
    return pick("Chargé : ", "Loaded: ") + name + QStringLiteral(" — ") + QString::number(w) + QStringLiteral("×") +
           QString::number(h) + QStringLiteral(" px");
}

QString nothingOnClipboard() {
    return pick("Rien d'exploitable dans le presse-papiers.", "Nothing usable on the clipboard.");
}

QString noLineDetected() {
    return pick("Aucune ligne de texte détectée — ajuste le seuil ou la polarité.",
                "No line of text detected — adjust the threshold or the polarity.");
}

QString enterLineText() {
    return pick("Renseigne le texte d'au moins une ligne.", "Enter the text of at least one line.");
}

QString scanning(qsizetype faceCount) {
    const QString n = QString::number(faceCount);
    return QuorKit::prefersFrench() ? QStringLiteral("Balayage de ") + n + QStringLiteral(" polices…")
                                    : QStringLiteral("Scanning ") + n + QStringLiteral(" fonts…");
}

QString scanCancelled() {
    return pick("Balayage annulé.", "Scan cancelled.");
}

QString scanFinished(qsizetype faceCount, double seconds, const QString& bestName, double bestScore) {
    const QString n = QString::number(faceCount);
    const QString s = oneDecimal(seconds);
    const QString percent = oneDecimal(bestScore * 100.0);
    return QuorKit::prefersFrench()
               ? n + QStringLiteral(" polices comparées en ") + s + QStringLiteral(" s — meilleure : ") + bestName +
                     QStringLiteral(" (") + percent + QStringLiteral(" %)")
               : n + QStringLiteral(" fonts compared in ") + s + QStringLiteral(" s — best: ") + bestName +
                     QStringLiteral(" (") + percent + QStringLiteral(" %)");
}

QString noFontCoversText() {
    return pick("Aucune police ne contient toutes ces lettres.", "No font contains all these letters.");
}

QString copied(const QString& name) {
    return pick("Copié : ", "Copied: ") + name;
}

QString droppedPictureName() {
    return pick("image déposée", "dropped picture");
}

QString clipboardPictureName() {
    return QStringLiteral("presse-papiers");
}

} // namespace Glyphwick::StatusText
