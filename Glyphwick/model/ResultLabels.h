#pragma once

#include <QString>

#include "engine/score.h"

// Texts that describe a ranked result or a line, the same in the window and the command line.
namespace Glyphwick {

// "slanted +7°  ·  width ×1.00" (French: "penchée +7°  ·  chasse ×1.00"): the slant rounded to
// whole degrees with its sign always shown, the width ratio with two decimals, a decimal point
// in every locale.
QString slantWidthLabel(const MatchEngine::MatchResult& result);

// What straightening took out of a line: "turned 3.2°", "perspective 12%", or both joined by
// "  ·  " (French "tournée de 3.2°", "perspective 12 %"). The turn's size to a tenth of a degree
// (the thumbnail shows its direction), the keystone in whole per cent; a part that rounds to
// zero is left out, and both rounding to zero give an empty text.
QString straightenedLabel(const MatchEngine::Straightened& straightened);

} // namespace Glyphwick
