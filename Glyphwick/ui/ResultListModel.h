#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <vector>

#include "engine/score.h"

#include "model/ScanModel.h"

namespace Glyphwick::Ui {

class PictureStore;

// The percentage a card and the sheet show: score × 100 with one decimal, a space and "%"; a
// decimal point in every locale ("87.3 %").
QString scoreText(double score);
// The palette colour of a score: "green" above 0.85, "amber" above 0.75, else "secondaryText".
// Both limits are strict (0.85 is amber, 0.75 is secondaryText).
QString scoreColor(double score);
// Whether the card at `index` (from 0) of the listed results is the highlighted best one: the
// first card, and only while the filter text is empty (spaces count as text here).
bool isBestCard(qsizetype index, const QString& filter);
// Whether a card shows its overlay strip: its result is among the first `withOverlays` of the
// unfiltered results (by `positionInResults`, from 0) and its face has at least one picture.
bool showsOverlayStrip(qsizetype positionInResults, qsizetype pictures, qsizetype withOverlays);

// The model's shown results (the combined list or a line's own) as the list shows them: one
// row per group of faces with the same shapes (each result a group of its own without them),
// narrowed by the filter, ranked from 1 in the narrowed list, the first one "best" while the
// filter is empty, with the lead's score text and colour, the URLs of its overlay pictures (only
// for the first 60 groups of the unfiltered list) and the other faces of its group. Rows follow
// the results, the shown line and the filter; the overlay pictures follow the overlays.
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
        ScoreTextRole,
        ScoreColorRole,
        OverlaysRole,
        SameShapesRole, // "Same shapes: …", empty for a face alone
        MembersRole,    // the display names of the group's other faces, best first
    };

    ResultListModel(ScanModel* model, std::shared_ptr<PictureStore> store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(rows_.size()); }

    // The result leading the group listed at `row`; absent outside the list.
    std::optional<MatchEngine::MatchResult> resultAt(int row) const;
    // The URLs of the current overlay pictures of a face, in line order (empty without any).
    QList<QUrl> overlayUrls(const QString& postScriptName) const;

    // The card actions, on the face of a row.
    Q_INVOKABLE void copyFontName(int row);
    Q_INVOKABLE void revealFontFile(int row);
    Q_INVOKABLE void openFontFile(int row);
    // The same on the `member`-th other face of a row's group (from 0).
    Q_INVOKABLE void copyMemberName(int row, int member);
    Q_INVOKABLE void revealMemberFile(int row, int member);
    Q_INVOKABLE void openMemberFile(int row, int member);

Q_SIGNALS:
    void countChanged();
    // A new set of overlay pictures (with new URLs) is in the store.
    void overlaysPublished();

private:
    // What made the rows change: a new set of results, or a new filter over the same results.
    enum class Change { Results, Filter };
    void rebuild(Change change);
    void publishOverlays();

    using Row = ScanModel::ResultGroup; // position: among the unfiltered groups
    // The face of a row (member -1) or of one of its group's other faces; absent outside.
    std::optional<MatchEngine::Face> faceAt(int row, int member) const;

    QPointer<ScanModel> model_;
    std::shared_ptr<PictureStore> store_;
    std::vector<Row> rows_;
    QString filter_;             // the filter text the rows were built with
    quint64 overlayVersion_ = 0; // part of the overlay URLs: they change with every new set
    QHash<QString, qsizetype> overlayFaces_; // PostScript name -> its number in the overlay URLs
};

} // namespace Glyphwick::Ui
