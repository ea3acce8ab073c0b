// The updater's tests run inside a QGuiApplication on Qt's offscreen platform with the software
// Qt Quick renderer (the network, processes and alerts answer in its event loop; the window's
// alert dialog is real). --language=fr or --language=en is set before anything reads the
// language flag: CTest runs the suites that show texts once in each language.
#include <gtest/gtest.h>

#include <QByteArray>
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
