#include "ui/ResultListModel.h"

#include <QUrl>

#include "engine/catalogue.h"
#include "model/ResultLabels.h"
#include "model/ScanModel.h"
#include "ui/PictureStore.h"

namespace Glyphwick::Ui {
namespace {

// Faces are numbered in the key, so that no character of a name has to travel in a URL.
QString overlayKey(quint64 version, qsizetype face, qsizetype line) {
    return QStringLiteral("overlay/%1/%2/%3").arg(version).arg(face).arg(line);
}

} // namespace

ResultListModel::ResultListModel(ScanModel* model, std::shared_ptr<PictureStore> store, QObject* parent)
    : QAbstractListModel(parent), model_(model), store_(std::move(store)) {
    connect(model, &ScanModel::resultsChanged, this, &ResultListModel::rebuild);
    connect(model, &ScanModel::filterChanged, this, &ResultListModel::rebuild);
    connect(model, &ScanModel::overlaysChanged, this, [this] {
        publishOverlays();
        rebuild();
    });
    publishOverlays();
    rebuild();
}

void ResultListModel::publishOverlays() {
    ++overlayVersion_;
    overlayFaces_.clear();
    QHash<QString, QImage> pictures;
    for (auto it = model_->overlays().begin(); it != model_->overlays().end(); ++it) {
        const qsizetype face = overlayFaces_.size();
        overlayFaces_.insert(it.key(), face);
        for (qsizetype i = 0; i < it.value().size(); ++i)
            pictures.insert(overlayKey(overlayVersion_, face, i), it.value()[i]);
    }
    store_->replaceSection(QStringLiteral("overlay/"), std::move(pictures));
}

void ResultListModel::rebuild() {
    if (!model_)
        return;
    const int before = count();
    beginResetModel();
    rows_ = model_->filteredResults();
    best_ = model_->filter().isEmpty();
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!model_ || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto& result = rows_[std::size_t(index.row())];
    const QString postScriptName = QString::fromStdString(result.face.postScriptName);
    switch (role) {
    case RankRole:
        return index.row() + 1;
    case BestRole:
        return best_ && index.row() == 0;
    case PostScriptNameRole:
        return postScriptName;
    case Qt::DisplayRole:
    case DisplayNameRole:
        return QString::fromStdString(MatchEngine::displayName(result.face));
    case SlantWidthRole:
        return slantWidthLabel(result);
    case ScoreRole:
        // The likeness when the results are in refined order, so that order and percentage agree.
        return model_->shownScore(result);
    case OverlaysRole: {
        QList<QUrl> urls;
        const qsizetype face = overlayFaces_.value(postScriptName, -1);
        const qsizetype n = face < 0 ? 0 : model_->overlays().value(postScriptName).size();
        for (qsizetype i = 0; i < n; ++i)
            urls << QUrl(QStringLiteral("image://%1/%2")
                             .arg(QLatin1String(PictureProvider::name), overlayKey(overlayVersion_, face, i)));
        return QVariant::fromValue(urls);
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ResultListModel::roleNames() const {
    return {{RankRole, "rank"},
            {BestRole, "best"},
            {PostScriptNameRole, "postScriptName"},
            {DisplayNameRole, "displayName"},
            {SlantWidthRole, "slantWidthLabel"},
            {ScoreRole, "score"},
            {OverlaysRole, "overlays"}};
}

void ResultListModel::copyFontName(int row) {
    if (model_ && row >= 0 && row < count())
        model_->copyFontName(rows_[std::size_t(row)].face);
}

void ResultListModel::revealFontFile(int row) {
    if (model_ && row >= 0 && row < count())
        model_->revealFontFile(rows_[std::size_t(row)].face);
}

void ResultListModel::openFontFile(int row) {
    if (model_ && row >= 0 && row < count())
        model_->openFontFile(rows_[std::size_t(row)].face);
}

} // namespace Glyphwick::Ui
