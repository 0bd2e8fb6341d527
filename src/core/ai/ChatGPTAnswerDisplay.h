#pragma once

// The text an answer view shows of its turn: while the answer streams it catches up with the
// latest text at most every 0.1 s and stops before any half-written markup; a finished answer
// shows whole at once, a failed one up to its last stable point.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/ai/ChatGPTAnswerContent.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"

namespace mirl {

class ChatGPTAnswerDisplay {
public:
    static constexpr std::chrono::milliseconds step{100};

    // `text` gives the turn's latest text, read when a step shows it rather than copied at every
    // change; `changed` runs whenever the displayed text changes.
    ChatGPTAnswerDisplay(MainQueue& queue, std::function<const std::string&()> text,
                         std::function<void()> changed);
    ~ChatGPTAnswerDisplay();

    // The turn's text, completion or failure changed (or the view appeared).
    void sync(bool complete, bool failed);
    // The view went: a pending step is dropped, the displayed text stays.
    void disappear();
    const std::string& displayedText() const { return displayed_; }
    bool pending() const { return task_.has_value(); }

private:
    void show(std::string text);

    MainQueue& queue_;
    std::function<const std::string&()> text_;
    std::function<void()> changed_;
    std::string displayed_;
    // A streaming text grows at its end: each step reads on from where the last left off.
    ChatGPTAnswerContent::StablePrefixReader stable_;
    std::optional<MainQueue::TaskID> task_;
    Lifetime<ChatGPTAnswerDisplay> lifetime_{this};
};

}  // namespace mirl
