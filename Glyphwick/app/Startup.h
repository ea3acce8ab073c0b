#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QQmlApplicationEngine;
class QQuickWindow;

namespace Glyphwick::Ui {
class ContentState;
}

namespace Glyphwick::App {

struct Arguments {
    std::optional<QUrl> file; // the first file named; the others are dropped
    QString screenshot; // --screenshot OUT.png: draw the window once into OUT.png and exit
    bool scan = false;  // --scan: with --screenshot, shoot while a scan runs
    bool results = false; // --results: with --screenshot, shoot once the scan has ended
    bool overlay = false; // --overlay: as --results, with the best result's enlarged overlay open
    int line = 0;         // --line N: as --results, showing the N-th line's own results (from 1)
    bool sameShapes = false; // --same-shapes: as --results, the first card's list of same shapes open
    bool reading = false; // --reading: shoot while the picture is being read
    bool refining = false; // --refining: shoot during the scan's second pass
    int tabs = 0;          // --tab N: press Tab N times before shooting (the focus mark)
    QString error;      // a usage error, when the arguments make no sense
};

// The command line: the window's options, and the first file named (relative paths from the
// current folder).
Arguments parseArguments(const QStringList& arguments);

// The file-routing contract between the shell and the window: the window's first appearance
// takes the shell's waiting file; each file the shell announces later is loaded (and the waiting
// one cleared); the shell's activation request brings `window` to the front.
void connectShell(Ui::ContentState& view, QQuickWindow* window);

// Waits for the window to show what the arguments ask (the picture being read or loaded, a scan
// under way, in its second pass or ended, the enlarged overlay open, the focus moved by Tab),
// writes its picture and returns the exit code.
int takeScreenshot(QQmlApplicationEngine& engine, Ui::ContentState& view, const Arguments& arguments);

} // namespace Glyphwick::App
