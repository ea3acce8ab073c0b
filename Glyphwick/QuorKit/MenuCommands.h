#pragma once

#include <QAbstractListModel>
#include <QString>
#include <functional>
#include <vector>

// The application menu's commands as a list the window shows in its primary-menu button:
// About first, then what other parts of the application add (the update check), Quit last.
namespace QuorKit {

class MenuCommands : public QAbstractListModel {
    Q_OBJECT
public:
    // Commands are kept grouped by section, in the order they were added within one.
    enum class Section { appInfo = 0, quit = 1 };
    Q_ENUM(Section)

    struct Command {
        QString id;       // stable name the window and tests use ("about", "quit", ...)
        QString label;    // shown text, already translated
        QString shortcut; // portable key sequence text ("Ctrl+Q"), empty for none
        Section section = Section::appInfo;
        std::function<void()> action;
    };

    enum Role { IdRole = Qt::UserRole + 1, LabelRole, ShortcutRole, SectionRole };

    explicit MenuCommands(QObject* parent = nullptr);

    // The list the application shows, made on first use (the application object must exist).
    static MenuCommands& instance();

    // Adds a command at the end of its section; a command with the same id is replaced.
    void add(Command command);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Runs the command named `id`; false when there is none.
    Q_INVOKABLE bool trigger(const QString& id) const;
    Q_INVOKABLE QString label(const QString& id) const;

private:
    std::vector<Command> m_commands;
};

// "About NAME" in the user's language.
QString aboutLabel(const QString& appName);

// Adds the kit's own commands: "About " + aboutAppName() (shows the About panel) and Quit
// (Ctrl+Q, ends the application).
void addStandardCommands(MenuCommands& commands);

} // namespace QuorKit
