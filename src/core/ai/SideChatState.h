#pragma once

#include <sigc++/signal.h>

#include <optional>
#include <string>

#include "core/ai/ChatSession.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

// The side chat beside one tab. Deliberately minimal until the side-chat task brings the panel
// and its answers: it holds its conversation, the page preview and the selection it was
// given, and the state of its running work; keeping a conversation in the chat archive is
// asked through `saveRequested`, which the archive follows.
class SideChatState {
public:
    sigc::signal<void()> objectWillChange;
    ChatSession session;
    // What the chat shows of the tab's page, and the page text the user selected for it.
    Published<std::optional<std::string>> preview{objectWillChange, std::nullopt};
    Published<std::optional<std::string>> selection{objectWillChange, std::nullopt};
    Published<bool> capturing{objectWillChange, false};
    Published<bool> importingFiles{objectWillChange, false};
    Published<bool> summaryPending{objectWillChange, false};
    // Renewed by every stop: late results of stopped work carry an older one and are dropped.
    Uuid generation = Uuid::make();

    void clearSelection() { selection = std::nullopt; }
    // Keeps the conversation in the chat archive.
    void saveChat() { saveRequested.emit(session.archiveID.get()); }
    // Ends the running work; the conversation stays.
    void stop() {
        generation = Uuid::make();
        capturing = false;
        importingFiles = false;
        summaryPending = false;
    }
    // Stops the running work and empties the chat.
    void startNewChat() {
        stop();
        session.startNewChat();
    }

    sigc::signal<void(const Uuid& archiveID)> saveRequested;
};

}  // namespace mirl
