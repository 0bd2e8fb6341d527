#pragma once

// Which characters of an answer block are fading in, and how far: the words that arrived since
// the last update start one after another (12 ms apart, none later than 120 ms after the
// first; 25 words or more fade as one) and each goes from invisible to opaque in 0.34 s along
// an ease-out cubic. Positions count code points of the shown text, as the text buffer does.
// Times are seconds of the monotonic clock; the view reads them from its frame clock.

#include <cstddef>
#include <string_view>
#include <vector>

namespace mirl {

class StreamingAnswerReveal {
public:
    struct Reveal {
        std::size_t start = 0;
        std::size_t length = 0;
        double started = 0;
        bool operator==(const Reveal&) const = default;
    };

    static constexpr double duration = 0.34;
    static constexpr double wordDelay = 0.012;
    static constexpr double latestStart = 0.12;
    static constexpr std::size_t mostWords = 24;
    static constexpr double frameInterval = 1.0 / 30;

    // After the shown text changed from `before` to `after` (UTF-8): new words fade in when
    // `animated`, else everything shows at once.
    void reveal(std::string_view before, std::string_view after, bool animated, double now);
    // Drops the reveals whose time is over.
    void tick(double now);
    void finish() { reveals_.clear(); }
    bool active() const { return !reveals_.empty(); }
    const std::vector<Reveal>& reveals() const { return reveals_; }

    // The opacity a reveal is drawn with at `now`: 0 before its start, then 1 − (1 − p)³.
    static double opacity(const Reveal& reveal, double now);

private:
    std::vector<Reveal> reveals_;
};

}  // namespace mirl
