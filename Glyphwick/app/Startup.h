#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QQmlApplicationEngine;

namespace Glyphwick::Ui {
class ContentState;
}

namespace Glyphwick::App {

struct Arguments {
    QUrl file;          // the first picture named, as a file URL; empty when none
    QString screenshot; // --screenshot OUT.png: draw the window once into OUT.png and exit
    bool scan = false;  // --scan: with --screenshot, shoot while a scan runs
    QString error;      // a usage error, when the arguments make no sense
};

// The command line: the first picture counts, others are dropped; relative paths are taken
// from the current folder.
Arguments parseArguments(const QStringList& arguments);

// Waits for the window to show what the arguments ask (the picture loaded, a scan under way),
// writes its picture and returns the exit code.
int takeScreenshot(QQmlApplicationEngine& engine, Ui::ContentState& view, const Arguments& arguments);

} // namespace Glyphwick::App
