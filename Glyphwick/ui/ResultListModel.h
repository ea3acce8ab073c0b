#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <vector>

#include "engine/score.h"

namespace Glyphwick {
class ScanModel;
}

namespace Glyphwick::Ui {

class PictureStore;

// The model's results as the list shows them: narrowed by the filter, ranked from 1 in the
// narrowed list, the first one "best" while the filter is empty, with the URLs of each face's
// overlay pictures. Rebuilt when the results, the filter or the overlays change.
class ResultListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        RankRole = Qt::UserRole + 1,
        BestRole,
        PostScriptNameRole,
        DisplayNameRole,
        SlantWidthRole,
        ScoreRole,
        OverlaysRole,
    };

    ResultListModel(ScanModel* model, std::shared_ptr<PictureStore> store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(rows_.size()); }

    // The card actions, on the face of a row.
    Q_INVOKABLE void copyFontName(int row);
    Q_INVOKABLE void revealFontFile(int row);
    Q_INVOKABLE void openFontFile(int row);

Q_SIGNALS:
    void countChanged();

private:
    void rebuild();
    void publishOverlays();

    QPointer<ScanModel> model_;
    std::shared_ptr<PictureStore> store_;
    std::vector<MatchEngine::MatchResult> rows_;
    bool best_ = false;         // the filter is empty: row 0 is the best card
    quint64 overlayVersion_ = 0; // part of the overlay URLs: they change with every new set
    QHash<QString, qsizetype> overlayFaces_; // PostScript name -> its number in the overlay URLs
};

} // namespace Glyphwick::Ui
