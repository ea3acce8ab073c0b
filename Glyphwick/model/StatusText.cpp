/*
 * Builds the status line's sentences as finished strings, holding no state of its own. Each
 * message is looked up through the installed translator when its function is called, so a string
 * already returned keeps its language if the translator changes later. Numbers are turned into
 * text before they fill the placeholders, which keeps their form independent of the locale.
 */
#include "model/StatusText.h"

#include <QCoreApplication>
#include <QStringList>
#include <charconv>

namespace Glyphwick::StatusText {
namespace {

// The status line's texts, in English in the source and translated by the installed translator.
struct StatusTexts {
    // Gives the struct a static tr() without making it a QObject. The name passed here is the
    // translation context, so changing it would detach these texts from their existing
    // translations.
    Q_DECLARE_TR_FUNCTIONS(StatusTexts)
};

// "%.1f" as C's printf writes it (the exact binary value rounded to nearest, a decimal point
// whatever the user's locale): 2.25 gives "2.2", 12.35 gives "12.3" (it is 12.3499...).
QString oneDecimal(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    // Fails only when the digits do not fit the buffer, as with 1e100; infinities and NaN come out
    // as words.
    if (error != std::errc())
        return QStringLiteral("?");
    // to_chars writes no terminating zero, so the length has to come from end.
    return QString::fromLatin1(buffer, end - buffer);
}

} // namespace

QString initial() {
    return StatusTexts::tr("Drop a picture, paste it (Shift+Ctrl+V) or open a file.");
}

QString unreadableFile(const QString& fileName) {
    return StatusTexts::tr("Unreadable picture: %1").arg(fileName);
}

QString unreadablePicture() {
    return StatusTexts::tr("Unreadable picture.");
}

QString loaded(const QString& name, qint64 w, qint64 h) {
    return StatusTexts::tr("Loaded: %1 — %2×%3 px").arg(name, QString::number(w), QString::number(h));
}

QString nothingOnClipboard() {
    return StatusTexts::tr("Nothing usable on the clipboard.");
}

QString readingPicture() {
    return StatusTexts::tr("Reading the picture…");
}

QString noLineDetected() {
    return StatusTexts::tr("No line of text detected — adjust the threshold or the polarity.");
}

QString recognitionUnavailable() {
    return StatusTexts::tr("Text recognition unavailable: its models are missing — type the lines' texts or run the set-up again.");
}

QString enterLineText() {
    return StatusTexts::tr("Enter the text of at least one line.");
}

QString scanning(qsizetype faceCount) {
    return StatusTexts::tr("Scanning %1 fonts…").arg(QString::number(faceCount));
}

QString refining() {
    return StatusTexts::tr("Comparing the closest fonts more finely…");
}

QString scanCancelled() {
    return StatusTexts::tr("Scan cancelled.");
}

// bestScore is a fraction shown as a percentage: 0.873 gives "87.3 %", and 0.9996 already rounds
// to "100.0 %".
QString scanFinished(qsizetype faceCount, double seconds, const QString& bestName, double bestScore) {
    // One pass over the placeholders, so that a face name holding "%2" stays as it is.
    return StatusTexts::tr("%1 fonts compared in %2 s — best: %3 (%4 %)")
        .arg(QString::number(faceCount), oneDecimal(seconds), bestName, oneDecimal(bestScore * 100.0));
}

QString scanFinishedByLine(qsizetype faceCount, double seconds, const std::vector<std::pair<QString, double>>& bests) {
    QStringList parts;
    for (std::size_t i = 0; i < bests.size(); ++i)
        parts.append(StatusTexts::tr("line %1: %2 (%3 %)")
                         .arg(QString::number(i + 1), bests[i].first, oneDecimal(bests[i].second * 100.0)));
    return StatusTexts::tr("%1 fonts compared in %2 s — best by line: %3")
        .arg(QString::number(faceCount), oneDecimal(seconds), parts.join(QStringLiteral(", ")));
}

QString noFontCoversText() {
    return StatusTexts::tr("No font contains all these letters.");
}

QString scanFailed() {
    return StatusTexts::tr("The scan failed.");
}

QString copied(const QString& name) {
    return StatusTexts::tr("Copied: %1").arg(name);
}

QString droppedPictureName() {
    return StatusTexts::tr("dropped picture");
}

// Bypasses tr(), so no translator can change it, unlike droppedPictureName.
QString clipboardPictureName() {
    return QStringLiteral("presse-papiers");
}

} // namespace Glyphwick::StatusText
