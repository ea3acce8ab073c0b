/*
 * Keeps outlines per face name under one mutex: `add` stores a face's lines whole, and `find`
 * picks out the run for a text.
 */
#include "engine/outlines.h"

#include <algorithm>

#include "engine/outlines_internal.h"
#include "engine/render.h"

namespace MatchEngine {

OutlineMemo::OutlineMemo() : impl_(std::make_unique<Impl>()) {}
// Defaulted here because unique_ptr can delete Impl only where its type is complete.
OutlineMemo::~OutlineMemo() = default;

std::size_t OutlineMemo::size() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->faces.size();
}

void OutlineMemo::Impl::add(const std::string& face, std::vector<LineOutlines> lines) {
    const std::lock_guard lock(mutex);
    // Adding a face again replaces its lines, which invalidates pointers `find` gave out for it.
    faces.insert_or_assign(face, std::move(lines));
}

std::optional<const PreparedRun*> OutlineMemo::Impl::find(const std::string& face, const std::string& text) const {
    const std::vector<std::string> forms = textVariants(text);
    const std::lock_guard lock(mutex);
    const auto held = faces.find(face);
    if (held == faces.end())
        return std::nullopt;
    for (const LineOutlines& line : held->second) {
        if (line.texts != forms)
            continue;
        const auto first = std::find(line.covered.begin(), line.covered.end(), true);
        // This null is a known answer, held in an engaged optional, unlike the nullopt of an
        // unknown face or line.
        if (first == line.covered.end() || text.empty())
            return nullptr;
        const auto& run = line.runs[static_cast<std::size_t>(first - line.covered.begin())];
        // The pointer outlives the lock: adding other faces may rehash the map but does not move
        // its elements.
        return run ? &*run : nullptr;
    }
    return std::nullopt;
}

} // namespace MatchEngine
