/*
 * Presents the FontFolders list to QML without a copy of its own: row count and values are read
 * from that list on request, and its signals are translated into the row notifications views need.
 * add() and remove() only pass the request on; rows change when the list announces it. Without a
 * list the model is empty.
 */
#include "ui/FontFolderListModel.h"

namespace Glyphwick::Ui {

FontFolderListModel::FontFolderListModel(FontFolders* folders, QObject* parent)
    : QAbstractListModel(parent), folders_(folders) {
    if (!folders_)
        return;
    // Views must hear of an insertion before the list grows and again afterwards, so each
    // announcement here needs its folderAdded; removal is paired the same way.
    connect(folders_, &FontFolders::folderAboutToBeAdded, this,
            [this](qsizetype row) { beginInsertRows({}, int(row), int(row)); });
    connect(folders_, &FontFolders::folderAdded, this, [this] {
        endInsertRows();
        Q_EMIT countChanged();
    });
    connect(folders_, &FontFolders::folderAboutToBeRemoved, this,
            [this](qsizetype row) { beginRemoveRows({}, int(row), int(row)); });
    connect(folders_, &FontFolders::folderRemoved, this, [this] {
        endRemoveRows();
        Q_EMIT countChanged();
    });
    connect(folders_, &FontFolders::folderRead, this, [this](qsizetype row) {
        const QModelIndex at = index(int(row));
        // No roles are named, which tells views to read them all again: a reading can alter
        // summary, warning and problem alike.
        Q_EMIT dataChanged(at, at);
    });
}

int FontFolderListModel::rowCount(const QModelIndex& parent) const {
    FontFolders* const folders = folders_;
    return parent.isValid() || !folders ? 0 : int(folders->folders().size());
}

QVariant FontFolderListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    FontFolders* const folders = folders_;
    if (!folders)
        return {};
    const FontFolders::Folder& folder = folders->folders()[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case PathRole:
        return folder.path;
    case SummaryRole:
        return folderSummary(folder);
    case WarningRole:
        return folderWarning(folder);
    case ReadingRole:
        return folder.reading;
    case ProblemRole:
        // While a folder is being read its stored problem is held back, as the reading may end
        // differently.
        return !folder.reading && folder.scan.problem != MatchEngine::FolderProblem::none;
    default:
        return {};
    }
}

QHash<int, QByteArray> FontFolderListModel::roleNames() const {
    return {{PathRole, "path"},
            {SummaryRole, "summary"},
            {WarningRole, "warning"},
            {ReadingRole, "reading"},
            {ProblemRole, "problem"}};
}

void FontFolderListModel::add(const QUrl& folder) {
    if (folders_ && folder.isLocalFile())
        folders_->add(folder.toLocalFile());
}

void FontFolderListModel::remove(int row) {
    if (folders_)
        folders_->remove(row);
}

} // namespace Glyphwick::Ui
