#pragma once

#include <memory>
#include <string>
#include <vector>

// The outlines the ranking's second pass loaded, handed on to the stages after it.
namespace MatchEngine {

struct RefLine;

// Each face's outlines of the compared lines as the second pass loaded them (kerned, at the fine
// size: what the refine stage and the same-shapes groups draw), so that those stages draw from
// them rather than open the face and shape its lines again. Filled by one ranking
// (RankOptions::outlines) from its worker threads, then read by any number of threads; a face or
// line it does not hold is drawn as without it. Holding it changes no result.
class OutlineMemo {
public:
    OutlineMemo();
    ~OutlineMemo();
    OutlineMemo(const OutlineMemo&) = delete;
    OutlineMemo& operator=(const OutlineMemo&) = delete;

    // Faces held, for the benchmarks.
    std::size_t size() const;

    struct Impl; // engine/outlines_internal.h
    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace MatchEngine
