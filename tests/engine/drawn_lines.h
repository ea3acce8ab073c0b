#pragma once

// Picture lines drawn in installed faces, for the engine's tests (read through the tests'
// fontconfig configuration).
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/catalogue.h"
#include "engine/render.h"
#include "engine/score.h"

namespace EngineTest {

inline MatchEngine::Face faceNamed(const std::string& postScriptName) {
    for (const MatchEngine::Face& face : MatchEngine::installedFaces())
        if (face.postScriptName == postScriptName)
            return face;
    throw std::runtime_error("test face missing: " + postScriptName);
}

// A picture line whose silhouette is `mask` (at the picture's origin) and whose text is `text`;
// `what` names the line when the mask is absent.
inline MatchEngine::RefLine lineOf(const std::optional<MatchEngine::Mask>& mask, const std::string& text,
                                   const std::string& what) {
    if (!mask)
        throw std::runtime_error(what + text);
    MatchEngine::RefLine line;
    line.mask = *mask;
    line.box = MatchEngine::Rect{0, 0, double(mask->w), double(mask->h)};
    line.text = text;
    return line;
}

// A picture line: the text drawn in a face (letter-spaced by `tracking` em), as the silhouette
// of a picture would hold it.
inline MatchEngine::RefLine lineDrawnIn(const std::string& postScriptName, const std::string& text, double size,
                                        double shear = 0, double tracking = 0) {
    const auto font = MatchEngine::Font::create(postScriptName, size);
    if (!font)
        throw std::runtime_error("cannot open " + postScriptName);
    return lineOf(MatchEngine::renderTextMask(text, *font, shear, size, tracking), text, "no ink for ");
}

// Every field that ranking sets, equal in both lists.
inline bool sameResults(const std::vector<MatchEngine::MatchResult>& a, const std::vector<MatchEngine::MatchResult>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i].face == b[i].face) || a[i].score != b[i].score || a[i].perLine != b[i].perLine ||
            a[i].shear != b[i].shear || a[i].widthRatio != b[i].widthRatio || a[i].likeness != b[i].likeness ||
            a[i].sameShapesAs != b[i].sameShapesAs || a[i].tracking != b[i].tracking ||
            a[i].lineTracking != b[i].lineTracking || a[i].lineUnkerned != b[i].lineUnkerned)
            return false;
    return true;
}

} // namespace EngineTest
