/*
 * A state machine that decides whether a close signal from the engine is passed on, held or
 * dropped. An attempt runs from `begin` through the question and its answer, and a held close is
 * settled by `roundTripDone` or `webProcessGone`.
 */
#include "web/PageCloseAttempt.h"

namespace mirl {

void PageCloseAttempt::begin() {
    phase_ = Phase::waiting;
    held_ = false;
    // Outdates messages already on their way: an answer to ticket 4 is ignored once this makes it
    // 5.
    ++ticket_;
}

void PageCloseAttempt::end() {
    phase_ = Phase::none;
    held_ = false;
    ++ticket_;
}

void PageCloseAttempt::questionShown() {
    if (phase_ == Phase::waiting) phase_ = Phase::asking;
}

bool PageCloseAttempt::answered(bool leave) {
    if (phase_ != Phase::asking) return false;
    phase_ = leave ? Phase::leaving : Phase::stayed;
    return !leave;
}

PageCloseAttempt::Close PageCloseAttempt::engineClosed() {
    switch (phase_) {
        case Phase::none:
            // The page closed itself.
            return Close::now;
        case Phase::leaving:
            phase_ = Phase::none;
            return Close::now;
        case Phase::waiting:
            // One round trip already decides the held close, so a repeated signal adds nothing.
            if (held_) return Close::ignore;
            held_ = true;
            return Close::afterRoundTrip;
        case Phase::asking:
        case Phase::stayed:
            // The user's answer decides, not the engine's impatience.
            return Close::ignore;
    }
    return Close::ignore;
}

bool PageCloseAttempt::roundTripDone(std::uint64_t ticket) {
    if (ticket != ticket_) return false;
    const bool go = phase_ == Phase::waiting && held_;
    held_ = false;
    // After a "stay" answer the late closes have been dropped by now, so the attempt ends. A
    // question still open keeps its phase.
    if (phase_ == Phase::waiting || phase_ == Phase::stayed) phase_ = Phase::none;
    return go;
}

bool PageCloseAttempt::webProcessGone() {
    const bool go = phase_ == Phase::waiting && held_;
    held_ = false;
    if (go) phase_ = Phase::none;
    return go;
}

}  // namespace mirl
