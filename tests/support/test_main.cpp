/*
 * Sets up the process for the GUI test programs. The environment variables come first, since Qt
 * reads them while the application object is made; translations follow, and the tests run last.
 */
#include "test_main.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "i18n/Translations.h"

namespace GlyphwickTest {

std::string applyLanguageArgument(int argc, char** argv) {
    const std::string prefix = "--language=";
    std::string language;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The prefix must start the argument; when it is given twice, the last one wins.
        if (arg.rfind(prefix, 0) == 0) {
            language = arg.substr(prefix.size());
            qputenv("LANGUAGE", QByteArray::fromStdString(language));
        }
    }
    return language;
}

void usePrivateUserFolders() {
    // Static, so that the folder outlives this call and is removed only at exit.
    static QTemporaryDir folder;
    if (!folder.isValid())
        return;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath(QStringLiteral("cache"))));
}

int runGuiTests(int& argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    applyLanguageArgument(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    usePrivateUserFolders();
    QGuiApplication app(argc, argv);
    Glyphwick::installTranslations();
    return RUN_ALL_TESTS();
}

} // namespace GlyphwickTest
