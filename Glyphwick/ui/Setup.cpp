#include "ui/Setup.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include "QuorKit/MenuCommands.h"
#include "ui/ContentState.h"
#include "ui/PictureStore.h"

Q_IMPORT_QML_PLUGIN(GlyphwickPlugin)
Q_IMPORT_QML_PLUGIN(QuorKitPlugin)

namespace Glyphwick::Ui {
namespace {

// The window's menu item, in English in the source and translated by the installed translator.
struct WindowMenuTexts {
    Q_DECLARE_TR_FUNCTIONS(WindowMenuTexts)
};

} // namespace

ContentState* setUp(QQmlApplicationEngine& engine, ScanModel& model) {
    auto store = std::make_shared<PictureStore>();
    engine.addImageProvider(QLatin1String(PictureProvider::name), new PictureProvider(store));
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto* state = new ContentState(&model, store, &engine);
    engine.setInitialProperties({{QStringLiteral("view"), QVariant::fromValue(state)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Glyphwick/qml/Main.qml")));
    const auto roots = engine.rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!window)
        return nullptr;
    state->handleDropsOn(window);
    // "Font folders…" in the primary menu, after About.
    QuorKit::MenuCommands::instance().add({QStringLiteral("fontFolders"), WindowMenuTexts::tr("Font folders…"), QString(),
                                           QuorKit::MenuCommands::Section::appInfo,
                                           [state = QPointer<ContentState>(state)] {
                                               if (state)
                                                   state->showFontFolders();
                                           }});
    // First appearance once the event loop runs, after the caller has connected the shell.
    QMetaObject::invokeMethod(state, &ContentState::appeared, Qt::QueuedConnection);
    return state;
}

} // namespace Glyphwick::Ui
