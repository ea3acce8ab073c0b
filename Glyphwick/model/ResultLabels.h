#pragma once

#include <QString>

#include "engine/score.h"

// Texts that describe a ranked result, the same in the window and the command line.
namespace Glyphwick {

// "slanted +7°  ·  width ×1.00" (French: "penchée +7°  ·  chasse ×1.00"): the slant rounded to
// whole degrees with its sign always shown, the width ratio with two decimals, a decimal point
// in every locale.
QString slantWidthLabel(const MatchEngine::MatchResult& result);

} // namespace Glyphwick
