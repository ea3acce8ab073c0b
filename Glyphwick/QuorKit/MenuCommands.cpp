/*
 * Keeps the menu commands in one vector ordered by section and exposes it as a list model. Every
 * change goes through add, which wraps each edit in the model's begin and end calls so that
 * attached views stay in step. Views read rows through data and run a command by its id through
 * trigger.
 */
#include "QuorKit/MenuCommands.h"

#include <QCoreApplication>
#include <algorithm>

#include "QuorKit/AppShell.h"
#include "QuorKit/Bundle.h"

namespace QuorKit {

MenuCommands::MenuCommands(QObject* parent) : QAbstractListModel(parent) {}

MenuCommands& MenuCommands::instance() {
    static MenuCommands* const commands = new MenuCommands(QCoreApplication::instance());
    return *commands;
}

void MenuCommands::add(Command command) {
    const auto same = std::find_if(m_commands.begin(), m_commands.end(),
                                   [&](const Command& c) { return c.id == command.id; });
    if (same != m_commands.end()) {
        // The row is worked out before the erase, which invalidates the iterator.
        const auto row = static_cast<int>(same - m_commands.begin());
        beginRemoveRows({}, row, row);
        m_commands.erase(same);
        endRemoveRows();
    }
    // Searched only after the removal, since erasing invalidates earlier iterators. The first
    // command of a later section marks the spot: with about and quit present, a new appInfo
    // command gets row 1 and quit moves to row 2. A replaced command therefore goes to the end of
    // its section, not back to its old row.
    const auto end = std::find_if(m_commands.begin(), m_commands.end(),
                                  [&](const Command& c) { return c.section > command.section; });
    const auto row = static_cast<int>(end - m_commands.begin());
    beginInsertRows({}, row, row);
    m_commands.insert(end, std::move(command));
    endInsertRows();
}

int MenuCommands::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent reports zero.
    return parent.isValid() ? 0 : static_cast<int>(m_commands.size());
}

QVariant MenuCommands::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Command& c = m_commands[static_cast<size_t>(index.row())];
    switch (role) {
    case IdRole:
        return c.id;
    case Qt::DisplayRole:
    case LabelRole:
        return c.label;
    case ShortcutRole:
        return c.shortcut;
    case SectionRole:
        // Passed as a plain number, 0 for appInfo and 1 for quit.
        return static_cast<int>(c.section);
    default:
        return {};
    }
}

QHash<int, QByteArray> MenuCommands::roleNames() const {
    return {{IdRole, "commandId"}, {LabelRole, "label"}, {ShortcutRole, "shortcut"}, {SectionRole, "section"}};
}

bool MenuCommands::trigger(const QString& id) const {
    for (const Command& c : m_commands) {
        if (c.id == id) {
            // A copy: the action may change the list.
            const auto action = c.action;
            if (action)
                action();
            // True means the id was found, even when the command has no action to run.
            return true;
        }
    }
    return false;
}

QString MenuCommands::label(const QString& id) const {
    for (const Command& c : m_commands) {
        if (c.id == id)
            return c.label;
    }
    return {};
}

QString aboutLabel(const QString& appName) {
    return QCoreApplication::translate("QuorKit", "About %1").arg(appName);
}

void addStandardCommands(MenuCommands& commands) {
    commands.add({QStringLiteral("about"), aboutLabel(aboutAppName()), QString(), MenuCommands::Section::appInfo,
                  [] { AppShell::instance().showAboutPanel(); }});
    commands.add({QStringLiteral("quit"), QCoreApplication::translate("QuorKit", "Quit"), QStringLiteral("Ctrl+Q"),
                  MenuCommands::Section::quit, [] { QCoreApplication::quit(); }});
}

} // namespace QuorKit
