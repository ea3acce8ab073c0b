#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <vector>

#include "engine/uuid.h"

namespace Glyphwick {
class ScanModel;
}

namespace Glyphwick::Ui {

class PictureStore;

// The model's lines as rows, keyed by each line's id: an edit of one line's text or check box
// changes that row only (a text field keeps its focus while typing); a new extraction, which
// makes new ids, rebuilds every row. The thumbnail is the silhouette the scan compares (a
// straightened line's level one).
class LineListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window")

public:
    enum Role { TextRole = Qt::UserRole + 1, EnabledRole, ThumbnailRole, StraightenedRole };

    LineListModel(ScanModel* model, std::shared_ptr<PictureStore> store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void setText(int row, const QString& text);
    Q_INVOKABLE void setEnabled(int row, bool enabled);

private:
    void sync();

    QPointer<ScanModel> model_;
    std::shared_ptr<PictureStore> store_;
    // What the rows show now: the model's lines as last seen.
    struct Row {
        MatchEngine::Uuid id;
        QString text;
        bool enabled = true;
        bool hasThumbnail = false;
        QString straightened; // what straightening took out of the line; empty when nothing
    };
    std::vector<Row> rows_;
};

} // namespace Glyphwick::Ui
