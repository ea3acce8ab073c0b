#pragma once

// Helpers shared by the model tests.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>
#include <string>

#include "QuorKit/Language.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace ModelTest {

// Set by the test main when its private session bus runs.
inline bool privateBusRunning = false;
// The language the test main was asked to run in ("fr", "en"); empty when not asked.
inline std::string registeredLanguage;

// The text this process should show: the suites run once in English and once in French.
inline QString tr(const char* french, const char* english) {
    return QString::fromUtf8(QuorKit::prefersFrench() ? french : english);
}

// Runs the event loop until `done` holds; false after `seconds` (a guard against a hang, not a
// speed requirement).
inline bool waitUntil(const std::function<bool()>& done, int seconds = 120) {
    QDeadlineTimer deadline(seconds * 1000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the queued work that is already waiting.
inline void drainEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A picture of lines of text in DejaVu Sans (from the tests' font configuration), each line
// `pixelSize` high with a line gap of the same size, ink on ground.
inline QImage textPicture(const QStringList& lines, QColor ink, QColor ground, int pixelSize = 48,
                          const QString& family = QStringLiteral("DejaVu Sans")) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    const int width = 60 + pixelSize * 14;
    const int height = pixelSize * (2 * int(lines.size()) + 1);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(ground);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(ink);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QPoint(30, pixelSize * (2 * i + 1) + pixelSize * 3 / 4), lines[i]);
    painter.end();
    return image;
}

} // namespace ModelTest
