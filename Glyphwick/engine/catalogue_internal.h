#pragma once

// What the catalogue and the font folders share: fontconfig's lock, and reading its patterns.
#include <fontconfig/fontconfig.h>

#include <mutex>
#include <optional>
#include <vector>

#include "engine/catalogue.h"

namespace MatchEngine {

// Every fontconfig call the engine makes holds this lock: the catalogue may be built on one
// thread while font folders are read on others and scan threads resolve names.
std::mutex& fontconfigMutex();
// FcInit once; false when fontconfig cannot start. Call under the lock.
bool fontconfigReady();

// The pattern as a face, or nothing when it cannot be drawn or named: no outlines (bitmap-only
// faces, colour bitmap emoji), the bare pattern of a variable font, no file or no PostScript name.
std::optional<ListedFace> listedFace(FcPattern* pattern);

// Of two copies of one face (same PostScript name) from one source, whether `a` is the one to
// keep over `b`: the OpenType/TrueType copy, then the first by file path and index.
bool preferredCopy(const ListedFace& a, const ListedFace& b);

// Gives each named instance of a variable font its own PostScript name (read with FreeType).
void nameInstances(std::vector<ListedFace>& faces);

} // namespace MatchEngine
