#include "ui/ResultListModel.h"

#include <charconv>

#include "engine/catalogue.h"
#include "model/ResultGroups.h"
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

QString scoreText(double score) {
    // to_chars ignores the locale: the decimal separator is always a point.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, score * 100, std::chars_format::fixed, 1);
    if (error != std::errc())
        return QStringLiteral("? %");
    return QString::fromLatin1(buffer, end - buffer) + QStringLiteral(" %");
}

QString scoreColor(double score) {
    if (score > 0.85)
        return QStringLiteral("green");
    if (score > 0.75)
        return QStringLiteral("amber");
    return QStringLiteral("secondaryText");
}

bool isBestCard(qsizetype index, const QString& filter) {
    return index == 0 && filter.isEmpty();
}

bool showsOverlayStrip(qsizetype positionInResults, qsizetype pictures, qsizetype withOverlays) {
    return positionInResults >= 0 && positionInResults < withOverlays && pictures > 0;
}

ResultListModel::ResultListModel(ScanModel* model, std::shared_ptr<PictureStore> store, QObject* parent)
    : QAbstractListModel(parent), model_(model), store_(std::move(store)) {
    connect(model, &ScanModel::resultsChanged, this, [this] { rebuild(Change::Results); });
    connect(model, &ScanModel::filterChanged, this, [this] { rebuild(Change::Filter); });
    // Another line's list: other rows and other pictures.
    connect(model, &ScanModel::shownLineChanged, this, [this] {
        publishOverlays();
        rebuild(Change::Results);
        Q_EMIT overlaysPublished();
    });
    connect(model, &ScanModel::overlaysChanged, this, [this] {
        publishOverlays();
        // The rows stay; only their pictures change.
        if (!rows_.empty())
            Q_EMIT dataChanged(index(0), index(count() - 1), {OverlaysRole});
        Q_EMIT overlaysPublished();
    });
    publishOverlays();
    rebuild(Change::Results);
}

void ResultListModel::publishOverlays() {
    ++overlayVersion_;
    overlayFaces_.clear();
    QHash<QString, QImage> pictures;
    const ScanModel* model = model_.data();
    const OverlayMap overlays = model ? model->shownOverlays() : OverlayMap();
    for (auto it = overlays.begin(); it != overlays.end(); ++it) {
        const qsizetype face = overlayFaces_.size();
        overlayFaces_.insert(it.key(), face);
        for (qsizetype i = 0; i < it.value().size(); ++i)
            pictures.insert(overlayKey(overlayVersion_, face, i), it.value()[i]);
    }
    // The keys carry the version: a card of the list before may still be loading its picture.
    store_->replaceSection(QStringLiteral("overlay/"), std::move(pictures), true);
}

void ResultListModel::rebuild(Change change) {
    if (!model_)
        return;
    const int before = count();
    // The listed groups are the unfiltered ones in their order, some left out, each with its
    // position among all of them.
    std::vector<Row> next = model_->filteredGroups();
    const std::size_t all = model_->shownResults().size(); // at least the number of groups
    filter_ = model_->filter();

    // Rows are removed and inserted, never reset: a view that is still making cards for rows
    // that go away then lets them go cleanly, and the cards of rows that stay are kept.
    if (change == Change::Results) {
        if (!rows_.empty()) {
            beginRemoveRows({}, 0, count() - 1);
            rows_.clear();
            endRemoveRows();
        }
        if (!next.empty()) {
            beginInsertRows({}, 0, int(next.size()) - 1);
            rows_ = std::move(next);
            endInsertRows();
        }
    } else {
        // A new filter over the same results: old and new rows are both in the results' order,
        // so the rows that leave are removed (last runs first), then the ones that come are
        // inserted where they belong.
        std::vector<bool> listed(all, false);
        for (const Row& row : next)
            listed[std::size_t(row.position)] = true;
        const auto stays = [&](int row) {
            const auto position = std::size_t(rows_[std::size_t(row)].position);
            return position < listed.size() && listed[position];
        };
        for (int last = count() - 1; last >= 0;) {
            if (stays(last)) {
                --last;
                continue;
            }
            int first = last;
            while (first > 0 && !stays(first - 1))
                --first;
            beginRemoveRows({}, first, last);
            rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
            endRemoveRows();
            last = first - 1;
        }
        // What is left is in `next` in the same order: each gap before a kept row is one run.
        std::size_t row = 0;
        while (row < next.size()) {
            if (row < rows_.size() && rows_[row].position == next[row].position) {
                ++row;
                continue;
            }
            std::size_t end = row;
            while (end < next.size() && !(row < rows_.size() && rows_[row].position == next[end].position))
                ++end;
            beginInsertRows({}, int(row), int(end) - 1);
            rows_.insert(rows_.begin() + std::ptrdiff_t(row), next.begin() + std::ptrdiff_t(row),
                         next.begin() + std::ptrdiff_t(end));
            endInsertRows();
            row = end;
        }
        // Ranks follow the rows' new places, and the best card depends on the filter.
        if (!rows_.empty())
            Q_EMIT dataChanged(index(0), index(count() - 1), {RankRole, BestRole});
    }
    if (count() != before)
        Q_EMIT countChanged();
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

std::optional<MatchEngine::MatchResult> ResultListModel::resultAt(int row) const {
    if (row < 0 || row >= count())
        return std::nullopt;
    return rows_[std::size_t(row)].lead;
}

std::optional<MatchEngine::Face> ResultListModel::faceAt(int row, int member) const {
    if (row < 0 || row >= count())
        return std::nullopt;
    const Row& r = rows_[std::size_t(row)];
    if (member < 0)
        return r.lead.face;
    if (std::size_t(member) >= r.members.size())
        return std::nullopt;
    return r.members[std::size_t(member)].face;
}

QList<QUrl> ResultListModel::overlayUrls(const QString& postScriptName) const {
    QList<QUrl> urls;
    const ScanModel* model = model_.data();
    const qsizetype face = overlayFaces_.value(postScriptName, -1);
    if (!model || face < 0)
        return urls;
    const qsizetype n = model->shownOverlays().value(postScriptName).size();
    for (qsizetype i = 0; i < n; ++i)
        urls << QUrl(QStringLiteral("image://%1/%2")
                         .arg(QLatin1String(PictureProvider::name), overlayKey(overlayVersion_, face, i)));
    return urls;
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    const ScanModel* model = model_.data();
    if (!model || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows_[std::size_t(index.row())];
    const auto& result = row.lead;
    switch (role) {
    case RankRole:
        return index.row() + 1;
    case BestRole:
        return isBestCard(index.row(), filter_);
    case PostScriptNameRole:
        return QString::fromStdString(result.face.postScriptName);
    case Qt::DisplayRole:
    case DisplayNameRole:
        return QString::fromStdString(MatchEngine::displayName(result.face));
    case SlantWidthRole:
        return slantWidthLabel(result);
    case ScoreRole:
        // The likeness when the results are in refined order, so that order and percentage agree.
        return model->shownScore(result);
    case ScoreTextRole:
        return scoreText(model->shownScore(result));
    case ScoreColorRole:
        return scoreColor(model->shownScore(result));
    case OverlaysRole: {
        const QList<QUrl> urls = overlayUrls(QString::fromStdString(result.face.postScriptName));
        if (!showsOverlayStrip(row.position, urls.size(), qsizetype(ScanModel::resultsWithOverlays)))
            return QVariant::fromValue(QList<QUrl>());
        return QVariant::fromValue(urls);
    }
    case SameShapesRole:
    case MembersRole: {
        QStringList names;
        for (const auto& member : row.members)
            names.append(QString::fromStdString(MatchEngine::displayName(member.face)));
        if (role == MembersRole)
            return names;
        return names.isEmpty() ? QString() : sameShapesLabel(names);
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
            {ScoreTextRole, "scoreText"},
            {ScoreColorRole, "scoreColor"},
            {OverlaysRole, "overlays"},
            {SameShapesRole, "sameShapes"},
            {MembersRole, "members"}};
}

void ResultListModel::copyFontName(int row) {
    copyMemberName(row, -1);
}

void ResultListModel::revealFontFile(int row) {
    revealMemberFile(row, -1);
}

void ResultListModel::openFontFile(int row) {
    openMemberFile(row, -1);
}

void ResultListModel::copyMemberName(int row, int member) {
    if (const auto face = faceAt(row, member); face && model_)
        model_->copyFontName(*face);
}

void ResultListModel::revealMemberFile(int row, int member) {
    if (const auto face = faceAt(row, member); face && model_)
        model_->revealFontFile(*face);
}

void ResultListModel::openMemberFile(int row, int member) {
    if (const auto face = faceAt(row, member); face && model_)
        model_->openFontFile(*face);
}

} // namespace Glyphwick::Ui
