#include "test_main.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QGuiApplication>

#include "i18n/Translations.h"

namespace GlyphwickTest {

std::string applyLanguageArgument(int argc, char** argv) {
    const std::string prefix = "--language=";
    std::string language;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(prefix, 0) == 0) {
            language = arg.substr(prefix.size());
            qputenv("LANGUAGE", QByteArray::fromStdString(language));
        }
    }
    return language;
}

int runGuiTests(int& argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    applyLanguageArgument(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    Glyphwick::installTranslations();
    return RUN_ALL_TESTS();
}

} // namespace GlyphwickTest
