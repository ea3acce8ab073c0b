#pragma once

#include <cstdint>
#include <mutex>

namespace Glyphwick {

// The one value a running scan shares with the model: whether cancellation has been asked for,
// and which scan is the current one. Every read and write holds the lock, and the lock is held
// for nothing else. Shared (std::shared_ptr) between the model and its scan workers.
class CancelFlag {
public:
    // A new scan starts: the request is cleared and the scan gets its number. Any older scan
    // counts as cancelled from now on, so a superseded worker winds down instead of carrying on.
    std::uint64_t beginScan();
    // The user asks the running scan to stop.
    void cancel();
    // The model is going away: every scan stops and no worker that has not started yet runs.
    void abandon();

    bool isCancelled() const;
    bool isAbandoned() const;
    // True when this scan should stop: cancelled, superseded by a newer scan, or abandoned.
    bool shouldStop(std::uint64_t scan) const;
    std::uint64_t currentScan() const;

private:
    mutable std::mutex lock_;
    bool v_ = false;
    bool abandoned_ = false;
    std::uint64_t scan_ = 0;
};

} // namespace Glyphwick
