/*
 * Lists the model's lines for QML from a copy of its own, with their thumbnails handed to the
 * picture store. Edits go round in one direction: setData() passes them to the model without
 * touching the copy, and sync(), run on linesChanged, compares the copy with the model and reports
 * what differs. Line ids tell sync() whether the list is still the same, and they also name the
 * thumbnails.
 */
#include "ui/LineListModel.h"

#include <QUrl>

#include "engine/raster.h"
#include "model/ResultLabels.h"
#include "model/ScanModel.h"
#include "ui/PictureStore.h"

namespace Glyphwick::Ui {
namespace {

// Used both to store a thumbnail and to build its URL, so the two agree; the prefix must stay the
// section that sync() replaces.
QString thumbnailKey(const MatchEngine::Uuid& id) {
    return QStringLiteral("line/") + QString::fromStdString(id.toString());
}

} // namespace

LineListModel::LineListModel(ScanModel* model, std::shared_ptr<PictureStore> store, QObject* parent)
    : QAbstractListModel(parent), model_(model), store_(std::move(store)) {
    connect(model, &ScanModel::linesChanged, this, &LineListModel::sync);
    sync();
}

void LineListModel::sync() {
    const ScanModel* model = model_.data();
    if (!model)
        return;
    const auto& lines = model->lines();
    // Sizes are compared first because std::equal would read past the end of a shorter rows_. With
    // the same ids in the same order, rows are updated in place, which keeps the view's delegates
    // alive during typing; a reset would recreate them. If only the second of three lines has new
    // text, a single dataChanged goes out, for row 1 with TextRole.
    const bool sameIds = lines.size() == rows_.size() &&
                         std::equal(lines.begin(), lines.end(), rows_.begin(),
                                    [](const auto& line, const Row& row) { return line.id == row.id; });
    if (sameIds) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Row& row = rows_[i];
            const QString text = QString::fromStdString(lines[i].text);
            QList<int> roles;
            if (row.text != text)
                roles << TextRole;
            if (row.enabled != lines[i].enabled)
                roles << EnabledRole;
            if (roles.isEmpty())
                continue;
            // The copy is updated before the signal, since views call data() while handling it.
            row.text = text;
            row.enabled = lines[i].enabled;
            Q_EMIT dataChanged(index(int(i)), index(int(i)), roles);
        }
        return;
    }
    beginResetModel();
    rows_.clear();
    QHash<QString, QImage> thumbnails;
    for (const auto& line : lines) {
        // Made with the line (on the extraction's worker): the main thread only hands it on.
        const QImage picture = model->linePicture(line);
        if (!picture.isNull())
            thumbnails.insert(thumbnailKey(line.id), picture);
        rows_.push_back({line.id, QString::fromStdString(line.text), line.enabled, !picture.isNull(),
                         line.straight ? straightenedLabel(*line.straight) : QString()});
    }
    // Stored before the reset ends, because views may ask for the thumbnails as soon as it does.
    store_->replaceSection(QStringLiteral("line/"), std::move(thumbnails));
    endResetModel();
}

int LineListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant LineListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return row.text;
    case EnabledRole:
        return row.enabled;
    case StraightenedRole:
        return row.straightened;
    case ThumbnailRole:
        return row.hasThumbnail ? QUrl(QStringLiteral("image://%1/%2").arg(QLatin1String(PictureProvider::name),
                                                                           thumbnailKey(row.id)))
                                : QUrl();
    default:
        return {};
    }
}

// True means the edit was handed to the model, not that the row has changed; no dataChanged is
// sent from here.
bool LineListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!model_ || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    if (role == TextRole || role == Qt::EditRole)
        model_->setLineText(index.row(), value.toString());
    else if (role == EnabledRole)
        model_->setLineEnabled(index.row(), value.toBool());
    else
        return false;
    return true;
}

Qt::ItemFlags LineListModel::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | (index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

QHash<int, QByteArray> LineListModel::roleNames() const {
    return {{TextRole, "text"}, {EnabledRole, "lineEnabled"}, {ThumbnailRole, "thumbnail"},
            {StraightenedRole, "straightened"}};
}

// A row outside the list gives an invalid index, which setData() refuses.
void LineListModel::setText(int row, const QString& text) {
    setData(index(row), text, TextRole);
}

void LineListModel::setEnabled(int row, bool enabled) {
    setData(index(row), enabled, EnabledRole);
}

} // namespace Glyphwick::Ui
