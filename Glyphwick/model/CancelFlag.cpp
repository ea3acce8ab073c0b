/*
 * Guards a stop request, a lasting abandonment and a scan counter with one mutex.
 */
#include "model/CancelFlag.h"

namespace Glyphwick {

std::uint64_t CancelFlag::beginScan() {
    const std::lock_guard guard(lock_);
    // abandoned_ stays set, so a scan begun after abandon() still stops.
    v_ = false;
    return ++scan_;
}

void CancelFlag::cancel() {
    const std::lock_guard guard(lock_);
    v_ = true;
}

void CancelFlag::abandon() {
    const std::lock_guard guard(lock_);
    v_ = true;
    abandoned_ = true;
}

bool CancelFlag::isCancelled() const {
    const std::lock_guard guard(lock_);
    return v_;
}

bool CancelFlag::isAbandoned() const {
    const std::lock_guard guard(lock_);
    return abandoned_;
}

bool CancelFlag::shouldStop(std::uint64_t scan) const {
    const std::lock_guard guard(lock_);
    // One lock covers all three reads, so beginScan() cannot change them halfway.
    return v_ || abandoned_ || scan != scan_;
}

std::uint64_t CancelFlag::currentScan() const {
    const std::lock_guard guard(lock_);
    return scan_;
}

} // namespace Glyphwick
