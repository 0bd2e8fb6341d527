/*
 * Turns changes of a streaming answer's text into throttled updates of the displayed string:
 * sync() keeps at most one delayed step posted, and that step reads the text when it runs, so
 * changes arriving in between are shown together.
 */
#include "core/ai/ChatGPTAnswerDisplay.h"

#include "core/ai/ChatGPTAnswerContent.h"

namespace mirl {

ChatGPTAnswerDisplay::ChatGPTAnswerDisplay(MainQueue& queue, std::function<const std::string&()> text,
                                           std::function<void()> changed)
    : queue_(queue), text_(std::move(text)), changed_(std::move(changed)) {}

ChatGPTAnswerDisplay::~ChatGPTAnswerDisplay() { disappear(); }

void ChatGPTAnswerDisplay::sync(bool complete, bool failed) {
    if (complete || failed) {
        disappear();
        const std::string& text = text_();
        show(complete ? text : ChatGPTAnswerContent::stablePrefix(text));
        return;
    }
    if (task_) return;
    task_ = queue_.postAfter(step, [weak = lifetime_.weak()] {
        auto* self = Lifetime<ChatGPTAnswerDisplay>::get(weak);
        if (!self) return;
        // Cleared before show(), so that a sync() made from the changed callback can post the next
        // step.
        self->task_.reset();
        self->show(self->stable_.prefix(self->text_()));
    });
}

void ChatGPTAnswerDisplay::disappear() {
    if (task_) queue_.cancel(*task_);
    task_.reset();
}

void ChatGPTAnswerDisplay::show(std::string text) {
    if (text == displayed_) return;
    displayed_ = std::move(text);
    if (changed_) changed_();
}

}  // namespace mirl
