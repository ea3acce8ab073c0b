#pragma once

// The kit's process-wide objects as singletons of the QML module QuorKit: QML reads and calls
// the same objects the C++ start-up configures.
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include "QuorKit/AppShell.h"
#include "QuorKit/MenuCommands.h"


struct QuorKitAppShellForeign {
    Q_GADGET
    QML_FOREIGN(QuorKit::AppShell)
    QML_NAMED_ELEMENT(AppShell)
    QML_SINGLETON

public:
    static QuorKit::AppShell* create(QQmlEngine*, QJSEngine*) {
        QuorKit::AppShell* shell = &QuorKit::AppShell::instance();
        QJSEngine::setObjectOwnership(shell, QJSEngine::CppOwnership);
        return shell;
    }
};

struct QuorKitMenuCommandsForeign {
    Q_GADGET
    QML_FOREIGN(QuorKit::MenuCommands)
    QML_NAMED_ELEMENT(MenuCommands)
    QML_SINGLETON

public:
    static QuorKit::MenuCommands* create(QQmlEngine*, QJSEngine*) {
        QuorKit::MenuCommands* commands = &QuorKit::MenuCommands::instance();
        QJSEngine::setObjectOwnership(commands, QJSEngine::CppOwnership);
        return commands;
    }
};
