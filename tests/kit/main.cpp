// The kit tests run inside a QGuiApplication on Qt's offscreen platform with the software Qt
// Quick renderer. The language flag is read once per process, so CTest runs the suites that show
// texts a second time in French (--language=fr).
#include "test_main.h"

int main(int argc, char** argv) {
    return GlyphwickTest::runGuiTests(argc, argv);
}
