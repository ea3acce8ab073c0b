#pragma once

#include <QString>
#include <utility>
#include <vector>

// Every message of the main window's status line, in French or English by the language flag
// at the moment it is made.
namespace Glyphwick::StatusText {

QString initial();                                         // a new model
QString unreadableFile(const QString& fileName);           // loadFile: the file is no picture
QString unreadablePicture();                               // setPicture: no bitmap
QString loaded(const QString& name, qint64 w, qint64 h);   // setPicture
QString nothingOnClipboard();                              // pasteFromClipboard
QString readingPicture();                                  // a load in the background, until it ends
QString noLineDetected();                                  // extractLines found no line
QString recognitionUnavailable();                          // extractLines: the recogniser's models are missing
QString enterLineText();                                   // startScan: nothing to compare
QString scanning(qsizetype faceCount);                     // startScan
QString refining();                                        // the scan's first pass is done: the second runs
QString scanCancelled();                                   // cancelScan
// finishScan with results: faces of the catalogue, seconds, best face's name and score (0...1).
QString scanFinished(qsizetype faceCount, double seconds, const QString& bestName, double bestScore);
// finishScan when the lines' own first faces differ: each compared line's best face and its
// score (0...1), in line order.
QString scanFinishedByLine(qsizetype faceCount, double seconds, const std::vector<std::pair<QString, double>>& bests);
QString noFontCoversText();                                // finishScan without results
QString scanFailed();                                      // finishScan after an engine failure
QString copied(const QString& name);                       // copyFontName

// Names shown in the load message for pictures that have no file name.
QString droppedPictureName();
QString clipboardPictureName(); // the French word in both languages

} // namespace Glyphwick::StatusText
