#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <vector>

#include "engine/score.h"

// The results as groups of faces with the same shapes (engine/same_shapes.h), as a scan keeps
// them and the results panel lists them; without groups every result is a group of its own.
namespace Glyphwick {

using ResultList = std::vector<MatchEngine::MatchResult>;
using ResultStage = std::function<ResultList(ResultList)>;

// The positions of the groups' first results (their leads), in order: the results whose
// sameShapesAs is empty or names no earlier result of the list.
std::vector<std::size_t> groupLeads(const ResultList& results);

// For each result, the position of its group's lead.
std::vector<std::size_t> leadOf(const ResultList& results);

// The results a scan keeps: the first `groups` groups of `ranked` (best first). The first
// `groups` results go through `refine` (when given), then `group` (when given); while groups
// absorb results and more are ranked, as many more as groups are missing (refined on their own)
// are added after them and the whole is grouped again. Results after the last kept group's lead
// that lead groups of their own are left out; members of kept groups stay; ranked results past
// the ones taken are not searched for members. Without `group`, the first `groups` results
// refined: what a scan keeps without groups.
ResultList keepGroups(const ResultList& ranked, std::size_t groups, const ResultStage& refine, const ResultStage& group);

// "Same shapes: A, B" (French "Mêmes formes : A, B"): the names of a group's other faces.
QString sameShapesLabel(const QStringList& names);

// "Line 2 · Open every ni…": a compared line's place from 1 and its text shortened to
// `textLength` characters (with "…" when cut), for the results' line selector.
QString lineLabel(qsizetype index, const QString& text, qsizetype textLength = 14);

} // namespace Glyphwick
