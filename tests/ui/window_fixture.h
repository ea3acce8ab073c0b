#pragma once

// The real window (offscreen, software renderer) over a model whose scans run on a fake engine,
// with helpers to find its items by objectName, click them, load pictures and send drags.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "QuorKit/AppShell.h"
#include "QuorKit/Language.h"
#include "app/Startup.h"
#include "fake_engine.h"
#include "ui/ContentState.h"
#include "ui/Setup.h"

namespace WindowTest {

using namespace ModelTest;
using Glyphwick::Ui::ContentState;

// An item by objectName under `root`, searched through the visual tree (items made by loaders
// and repeaters are not always QObject children of the items they show in).
inline QQuickItem* findItem(QQuickItem* root, const QString& wanted) {
    QList<QQuickItem*> items{root};
    while (!items.isEmpty()) {
        QQuickItem* item = items.takeFirst();
        if (item->objectName() == wanted)
            return item;
        items << item->childItems();
    }
    return root->findChild<QQuickItem*>(wanted);
}

inline QColor colour(const QVariant& value) {
    return value.value<QColor>();
}

// The warnings Qt prints while one lives (the handler before it still prints them).
class WarningCatcher {
public:
    WarningCatcher() {
        caught().clear();
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type == QtWarningMsg || type == QtCriticalMsg)
                caught() << (context.category ? QString::fromLatin1(context.category) + QStringLiteral(": ") : QString()) + text;
            if (previousHandler())
                previousHandler()(type, context, text);
        });
        previousHandler() = previous_;
    }
    ~WarningCatcher() {
        qInstallMessageHandler(previous_);
        previousHandler() = nullptr;
    }
    WarningCatcher(const WarningCatcher&) = delete;
    WarningCatcher& operator=(const WarningCatcher&) = delete;

    static QStringList& caught() {
        static QStringList warnings;
        return warnings;
    }
    // Those of the QML engine and the views: a binding, a type error, a property set where it
    // cannot be, a delegate left half-made.
    static QStringList fromQml() {
        QStringList out;
        for (const QString& warning : caught())
            if (warning.startsWith(QLatin1String("qml")) || warning.startsWith(QLatin1String("js")) ||
                warning.contains(QLatin1String(".qml:")))
                out << warning;
        return out;
    }

private:
    static QtMessageHandler& previousHandler() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    QtMessageHandler previous_ = nullptr;
};

inline const QColor accent = QColor::fromRgbF(0.58f, 0.52f, 1.0f);
inline const QColor hairline = QColor::fromRgbF(1, 1, 1, 0.07f);

class Window : public FakeEngineTest {
protected:
    void SetUp() override {
        warnings = std::make_unique<WarningCatcher>();
        FakeEngineTest::SetUp();
        // Lines without recognition, so that loads are quick; tests give the texts.
        model->setRecognizeOnLoad(false);
        engine = std::make_unique<QQmlApplicationEngine>();
        view = Glyphwick::Ui::setUp(*engine, *model);
        ASSERT_TRUE(view);
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().value(0));
        ASSERT_TRUE(window);
        Glyphwick::App::connectShell(*view, window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        drainEvents();
    }
    // Every test of the window fails on a warning of its views, while it runs or as it closes.
    void TearDown() override {
        engine.reset();
        QuorKit::AppShell::instance().clearPendingOpenURL();
        FakeEngineTest::TearDown();
        EXPECT_TRUE(WarningCatcher::fromQml().isEmpty()) << WarningCatcher::fromQml().join(u'\n').toStdString();
        warnings.reset();
    }

    QQuickItem* find(const char* name) const {
        return findItem(window->contentItem(), QString::fromLatin1(name));
    }
    QString text(const char* name) const {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    }
    // The centre pane's view: the objectName of what its loader shows.
    QString centre() const {
        QQuickItem* loaded = find("centerContent")->property("item").value<QQuickItem*>();
        if (!loaded)
            return {};
        if (!loaded->objectName().isEmpty())
            return loaded->objectName();
        const auto children = loaded->childItems();
        return children.isEmpty() ? QString() : children.first()->objectName();
    }
    bool visible(const char* name) const {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    void click(QQuickItem* item) const {
        const QPointF centreOf = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centreOf.toPoint());
    }

    QString writePicture(const QString& name, const QString& text = QStringLiteral("Hotel")) {
        const QString path = dir.filePath(name);
        textPicture({text, QStringLiteral("Paradis")}, Qt::black, Qt::white).save(path);
        return path;
    }
    // Waits until the picture read and the extraction running in the background (as the window
    // runs them) are published.
    void settle() {
        ASSERT_TRUE(waitUntil([&] { return !model->loading() && !model->extracting(); }));
        drainEvents();
    }
    void loadPicture(const QString& text = QStringLiteral("Hotel")) {
        model->setPicture(textPicture({text, QStringLiteral("Paradis")}, Qt::black, Qt::white),
                          QStringLiteral("poster.png"));
        settle();
        ASSERT_TRUE(model->hasPicture());
        ASSERT_FALSE(model->lines().empty());
        drainEvents();
    }
    void sendDrag(QEvent::Type type, QMimeData* data) {
        const QPoint at(150, 150); // over the sidebar's picture box
        if (type == QEvent::DragLeave) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(window, &leave);
        } else if (type == QEvent::Drop) {
            QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, {});
            QCoreApplication::sendEvent(window, &drop);
            lastDropAccepted = drop.isAccepted();
            drainEvents();
            settle();
        } else {
            QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
            QCoreApplication::sendEvent(window, &enter);
        }
        drainEvents();
    }

    std::unique_ptr<WarningCatcher> warnings;
    std::unique_ptr<QQmlApplicationEngine> engine;
    ContentState* view = nullptr;
    QQuickWindow* window = nullptr;
    bool lastDropAccepted = false;
};

} // namespace WindowTest
