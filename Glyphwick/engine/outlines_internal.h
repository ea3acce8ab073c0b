#pragma once

// What an OutlineMemo holds, for the engine's stages; not for callers outside the engine.
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/outlines.h"
#include "engine/prepared_run.h"

namespace MatchEngine {

// One compared line's forms (its text, then the apostrophe variants, as textVariants gives them),
// whether the face covers each, and the kerned outlines of each covered one at the fine size
// (absent: a glyph FreeType cannot load).
struct LineOutlines {
    std::vector<std::string> texts;
    std::vector<bool> covered;
    std::vector<std::optional<PreparedRun>> runs;
};

struct OutlineMemo::Impl {
    mutable std::mutex mutex;
    std::unordered_map<std::string, std::vector<LineOutlines>> faces;

    void add(const std::string& face, std::vector<LineOutlines> lines);
    // What renderTextMask would draw `text` with at the fine size in `face`: the outlines of the
    // first of textVariants(text) the face covers. Absent when the memo does not know; a null
    // pointer when the face draws no form of it (it covers none, or a glyph cannot be loaded).
    std::optional<const PreparedRun*> find(const std::string& face, const std::string& text) const;
};

} // namespace MatchEngine
