#pragma once

#include <cstdint>

namespace mirl {

// What the engine's close signal means while the browser asks a page to close.
//
// WebKit gives the page a few tens of milliseconds to answer a close; it restarts that limit
// once the user answered the page's leave-page question, and when the page's reply comes late it
// closes anyway: after the user chose to stay, or before the page could even ask. On a busy
// machine that throws away what the user meant to keep. So a close signal during an attempt is
// trusted only once the web process has answered a message sent after it: the page's question,
// if it has one, reaches the browser before that answer does.
class PageCloseAttempt {
public:
    enum class Close {
        now,             // pass the close on
        afterRoundTrip,  // hold it; send the web process a message and call `roundTripDone`
        ignore,          // drop it
    };

    // The browser asks the page to close.
    void begin();
    // The close was decided without the web process.
    void end();
    // The page asks the user whether to leave (also for a navigation, which changes nothing here).
    void questionShown();
    // The user answered the question. True when the engine may still send a late close that must
    // be dropped: send the web process a message and call `roundTripDone` with its answer.
    bool answered(bool leave);
    Close engineClosed();
    // The web process answered a message sent when `ticket` was current. True when a held close
    // goes ahead now.
    bool roundTripDone(std::uint64_t ticket);
    // The web process can no longer answer (ended, or stopped answering): true when a held close
    // goes ahead now.
    bool webProcessGone();

    std::uint64_t ticket() const { return ticket_; }
    bool holdsClose() const { return held_; }

private:
    enum class Phase { none, waiting, asking, stayed, leaving };
    Phase phase_ = Phase::none;
    bool held_ = false;
    std::uint64_t ticket_ = 0;
};

}  // namespace mirl
