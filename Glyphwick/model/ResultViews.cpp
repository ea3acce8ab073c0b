// The lists the results show: the combined ranking or a compared line's own, as groups of
// faces with the same shapes; the switches of those additions.
#include <algorithm>

#include "model/ResultGroups.h"
#include "model/ScanModel.h"
#include "model/TextFilter.h"

namespace Glyphwick {

// startScan copies this switch into the scan's stages, so a change takes effect with the next scan
// and leaves a running one and the lists on show as they are.
void ScanModel::setRankEachLine(bool rank) {
    if (rankEachLine_ == rank)
        return;
    rankEachLine_ = rank;
    Q_EMIT rankEachLineChanged();
}

void ScanModel::setGroupSameShapes(bool group) {
    if (groupSameShapes_ == group)
        return;
    groupSameShapes_ = group;
    Q_EMIT groupSameShapesChanged();
}

void ScanModel::publishLineResults(std::vector<std::vector<MatchEngine::MatchResult>> lists,
                                   std::vector<OverlayMap> overlays, QStringList texts, bool differ) {
    // The combined list first, so that views never look up a line that is gone.
    setShownLine(-1);
    // Results are not compared with each other: any list, old or new, counts as a change. Only
    // going from no lists to no lists with the same texts and flag stays silent.
    const bool changed = !lineResults_.empty() || !lists.empty() || linesDiffer_ != differ || lineTexts_ != texts;
    lineResults_ = std::move(lists);
    lineOverlays_ = std::move(overlays);
    lineTexts_ = std::move(texts);
    linesDiffer_ = differ;
    if (changed)
        Q_EMIT lineResultsChanged();
}

// A label's position is the line number setShownLine takes. There are none while the lines agree,
// when setShownLine accepts only -1.
QStringList ScanModel::lineLabels() const {
    QStringList labels;
    if (linesDiffer_) {
        for (qsizetype i = 0; i < lineTexts_.size(); ++i)
            labels.append(lineLabel(i, lineTexts_[i]));
    }
    return labels;
}

// Anything that cannot be shown becomes -1, the combined list. shownResults depends on this, as it
// indexes without a check.
void ScanModel::setShownLine(int line) {
    if (line < -1 || (line >= 0 && (!linesDiffer_ || std::size_t(line) >= lineResults_.size())))
        line = -1;
    if (shownLine_ == line)
        return;
    shownLine_ = line;
    Q_EMIT shownLineChanged();
}

// Returns a reference into the model, which holds only until the results are next replaced.
const std::vector<MatchEngine::MatchResult>& ScanModel::shownResults() const {
    return shownLine_ < 0 ? results_ : lineResults_[std::size_t(shownLine_)];
}

// Overlays may be fewer than the line lists, so the index is checked here; the static empty map
// gives the reference something lasting to point to.
const OverlayMap& ScanModel::shownOverlays() const {
    static const OverlayMap none;
    if (shownLine_ < 0)
        return overlays_;
    return std::size_t(shownLine_) < lineOverlays_.size() ? lineOverlays_[std::size_t(shownLine_)] : none;
}

std::vector<ScanModel::ResultGroup> ScanModel::filteredGroups() const {
    const auto& shown = shownResults();
    const auto lead = leadOf(shown);
    std::vector<ResultGroup> groups;
    // Maps a lead's position in the list to its group's index; entries of other results stay 0 and
    // are not read.
    std::vector<std::size_t> groupAt(shown.size(), 0);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (lead[i] == i) {
            groupAt[i] = groups.size();
            // The last value is the group's place before filtering. If only the third group
            // matches, it still carries 2.
            groups.push_back({shown[i], {}, qsizetype(groups.size())});
        } else {
            groups[groupAt[lead[i]]].members.push_back(shown[i]);
        }
    }
    const QString query = filterQuery(filter_);
    if (query.isEmpty())
        return groups;
    const auto matches = [&](const MatchEngine::MatchResult& r) {
        return matchesFilter(QString::fromStdString(MatchEngine::displayName(r.face)), query);
    };
    std::vector<ResultGroup> listed;
    for (auto& group : groups) {
        // One matching face is enough to list the whole group, with its other members.
        if (matches(group.lead) || std::any_of(group.members.begin(), group.members.end(), matches))
            listed.push_back(std::move(group));
    }
    return listed;
}

// Reads the published lists, so finishScan calls it after publishLineResults. Lines without
// results are skipped, so an entry's position need not be its line number.
std::vector<std::pair<QString, double>> ScanModel::lineBests() const {
    std::vector<std::pair<QString, double>> bests;
    for (const auto& list : lineResults_) {
        if (!list.empty())
            bests.emplace_back(QString::fromStdString(MatchEngine::displayName(list.front().face)), shownScore(list.front()));
    }
    return bests;
}

} // namespace Glyphwick
