#pragma once

#include <sigc++/signal.h>

#include <optional>
#include <string>

#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/model/SearchEngine.h"

namespace mirl {

// One AI conversation. Deliberately minimal: it holds the question and the provider the user
// chose; sending it and the answers come with the AI chat subsystem, which follows
// `questionStarted`.
class ChatSession {
public:
    sigc::signal<void()> objectWillChange;
    // Identifies the conversation in the chat archive; renewed by every fresh chat.
    Published<Uuid> archiveID{objectWillChange, Uuid::make()};
    Published<std::string> draft{objectWillChange, ""};
    // None lets the routing settings choose.
    Published<std::optional<AIProvider>> providerOverride{objectWillChange, std::nullopt};

    // Stops a running answer and clears the conversation.
    void startNewChat() {
        archiveID = Uuid::make();
        draft = "";
        providerOverride = std::nullopt;
    }
    // Starts a fresh chat with the provider and sends the trimmed question.
    void startQuestion(const std::string& question, std::optional<AIProvider> provider);

    sigc::signal<void(const std::string& question)> questionStarted;
};

}  // namespace mirl
