#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "model/FontFolders.h"

namespace Glyphwick::Ui {

// The font folders as the font folders dialog lists them: each folder's path, what was found in
// it (or why nothing could be read) and what went wrong with part of it. Rows follow the list.
class FontFolderListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        SummaryRole, // the number of faces, "Reading…", or why the folder gave none
        WarningRole, // empty, or what could not be read inside it
        ReadingRole,
        ProblemRole, // the folder itself is missing, not a folder, or unreadable
    };

    explicit FontFolderListModel(FontFolders* folders, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    // The folder chosen in the folder picker (a local file URL); other URLs are ignored.
    Q_INVOKABLE void add(const QUrl& folder);
    Q_INVOKABLE void remove(int row);

Q_SIGNALS:
    void countChanged();

private:
    QPointer<FontFolders> folders_;
};

} // namespace Glyphwick::Ui
