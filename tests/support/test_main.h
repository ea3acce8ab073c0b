#pragma once

#include <string>

// The start of the test programs that run inside a QGuiApplication.
namespace GlyphwickTest {

// Sets LANGUAGE from a --language=CODE argument before anything reads the process's language
// flag (CTest runs the suites that show texts once in each language). Returns CODE, or an empty
// string when no such argument is given.
std::string applyLanguageArgument(int argc, char** argv);

// Points XDG_CONFIG_HOME and XDG_CACHE_HOME at a folder of this process's own (removed at exit),
// so that the settings and caches the tests write never meet the user's or another test
// program's. Call before the application exists.
void usePrivateUserFolders();

// Parses gtest's flags, applies --language, puts Qt on its offscreen platform with the software
// Qt Quick renderer, gives the process private user folders, makes the QGuiApplication, installs the translations and runs every test.
// Variables the caller sets in the environment beforehand are seen by the application.
int runGuiTests(int& argc, char** argv);

} // namespace GlyphwickTest
