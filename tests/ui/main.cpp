// The window tests run inside a QGuiApplication on Qt's offscreen platform with the software Qt
// Quick renderer. The language flag is read once per process, so CTest runs the suites that show
// texts a second time in French (--language=fr). The tests reach no D-Bus session bus. Tesseract's OpenMP reads OMP_THREAD_LIMIT at
// load time, so CTest sets that one in the environment.
#include <QByteArray>

#include "test_main.h"

// Read by the address sanitizer's leak checker when it is linked in (ignored otherwise). Qt 6.4's
// software scene graph never frees the textures it makes for pictures from an image provider
// (the picture, its texture and factory stay reachable only from each other); recognising those
// needs full allocation stacks. With accessibility on (the keyboard tests), Qt 6.4's check box
// makes its accessibility data in its constructor, before the QML engine owns it, and never frees
// that.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:QQuickTextureFactory::textureFactoryForImage\n"
           "leak:QSGRenderContext::textureForFactory\n"
           "leak:QSGSoftwareContext::createTexture\n"
           "leak:QQuickPixmap\n"
           "leak:QQuickControl::setAccessibleProperty\n";
}

int main(int argc, char** argv) {
    // No session bus: showing a font file falls back to opening its folder, which the tests
    // catch, instead of reaching the desktop's file manager.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/glyphwick-ui-tests");
    return GlyphwickTest::runGuiTests(argc, argv);
}
