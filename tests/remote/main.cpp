// The updater's tests run inside a QGuiApplication on Qt's offscreen platform with the software
// Qt Quick renderer (the network, processes and alerts answer in its event loop; the window's
// alert dialog is real). --language=fr or --language=en is set before anything reads the
// language flag: CTest runs the suites that show texts once in each language.
#include "test_main.h"

int main(int argc, char** argv) {
    return GlyphwickTest::runGuiTests(argc, argv);
}
