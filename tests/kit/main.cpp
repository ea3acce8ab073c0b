// The kit tests run inside a QGuiApplication on Qt's offscreen platform with the software Qt
// Quick renderer. The language flag is read once per process, so CTest runs the suites that show
// texts a second time in French (--language=fr).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <string>

#include "i18n/Translations.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--language=", 0) == 0)
            qputenv("LANGUAGE", QByteArray::fromStdString(arg.substr(11)));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    Glyphwick::installTranslations();
    return RUN_ALL_TESTS();
}
