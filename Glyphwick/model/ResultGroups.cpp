/*
 * Turns the sameShapesAs names in a ranked list into positions, and cuts a ranking down to a
 * number of groups rather than of results. leadOf is the base: a result that is its own lead opens
 * a group, and groupLeads and keepGroups both rely on that test. keepGroups alternates between
 * taking more ranked results and grouping again until enough groups exist or the ranking runs out.
 * The label functions only build translated text.
 */
#include "model/ResultGroups.h"

#include <QCoreApplication>
#include <unordered_map>

namespace Glyphwick {
namespace {

// Gives the free functions below a translation context; its name is the key their translations are
// looked up under.
struct GroupTexts {
    Q_DECLARE_TR_FUNCTIONS(GroupTexts)
};

} // namespace

// One pass in order, so a lead never stands after its members. Names A, B, C with sameShapesAs
// empty, A, empty give 0, 0, 2. Only leads enter the map, so a result naming a mere member leads
// its own group.
std::vector<std::size_t> leadOf(const ResultList& results) {
    std::unordered_map<std::string, std::size_t> leads; // a lead's name -> its position
    std::vector<std::size_t> lead(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto found = results[i].sameShapesAs.empty() ? leads.end() : leads.find(results[i].sameShapesAs);
        if (found != leads.end()) {
            lead[i] = found->second;
        } else {
            lead[i] = i;
            // emplace keeps the first entry when a name occurs twice, so members join the earlier
            // lead.
            leads.emplace(results[i].face.postScriptName, i);
        }
    }
    return lead;
}

std::vector<std::size_t> groupLeads(const ResultList& results) {
    const auto lead = leadOf(results);
    std::vector<std::size_t> leads;
    for (std::size_t i = 0; i < lead.size(); ++i)
        if (lead[i] == i)
            leads.push_back(i);
    return leads;
}

ResultList keepGroups(const ResultList& ranked, std::size_t groups, const ResultStage& refine, const ResultStage& group) {
    std::size_t taken = std::min(groups, ranked.size());
    ResultList kept(ranked.begin(), ranked.begin() + std::ptrdiff_t(taken));
    if (refine)
        kept = refine(std::move(kept));
    if (!group)
        return kept;
    kept = group(std::move(kept));
    // With 3 groups wanted, if the first 3 results fall into 2 groups, one more is taken and
    // everything is grouped again. Each round takes at least one, so the loop ends.
    for (std::size_t count = groupLeads(kept).size(); count < groups && taken < ranked.size();
         count = groupLeads(kept).size()) {
        const std::size_t more = std::min(groups - count, ranked.size() - taken);
        ResultList next(ranked.begin() + std::ptrdiff_t(taken), ranked.begin() + std::ptrdiff_t(taken + more));
        taken += more;
        if (refine)
            next = refine(std::move(next));
        kept.insert(kept.end(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
        kept = group(std::move(kept));
    }
    // The first `groups` groups, with every member of theirs.
    const auto lead = leadOf(kept);
    std::vector<bool> keep(kept.size(), false);
    std::size_t leads = 0;
    // A lead comes before its members, so its own flag is already set when they copy it.
    for (std::size_t i = 0; i < kept.size(); ++i)
        keep[i] = lead[i] == i ? ++leads <= groups : keep[lead[i]];
    ResultList out;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (keep[i])
            out.push_back(std::move(kept[i]));
    return out;
}

QString sameShapesLabel(const QStringList& names) {
    return GroupTexts::tr("Same shapes: %1").arg(names.join(QStringLiteral(", ")));
}

QString lineLabel(qsizetype index, const QString& text, qsizetype textLength) {
    QString shown = text.simplified();
    if (shown.size() > textLength) {
        qsizetype cut = textLength;
        // A low surrogate at the cut means its other half is the last unit kept.
        if (cut > 0 && shown.at(cut).isLowSurrogate())
            --cut; // never half a character
        shown = shown.left(cut).trimmed() + QChar(0x2026);
    }
    return GroupTexts::tr("Line %1 · %2").arg(QString::number(index + 1), shown);
}

} // namespace Glyphwick
