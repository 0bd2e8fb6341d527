/*
 * Looks up profiles and walks the open tabs to reset side chats or switch developer extras. Both
 * walks cover only the runtimes made so far. Deleting a chat goes to the archive first, and the
 * tabs change only in its callback.
 */
#include "core/windows/ApplicationState.h"
#include "core/ai/tab/TabChat.h"

#include "core/ai/ChatArchive.h"
#include "core/ai/SideChatState.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"

namespace mirl {

// The pointer leads into the stored list: don't keep it across a change of `profiles`.
const Profile* ApplicationState::profile(const Uuid& profileID) const {
    for (const auto& p : profiles.get())
        if (p.id == profileID) return &p;
    return nullptr;
}

void ApplicationState::deleteSavedChat(const Uuid& id, std::function<void(std::exception_ptr)> done) {
    ChatArchive* archive = savedChats();
    // Without an archive nothing needs deleting, which counts as success.
    if (!archive) {
        if (done) done(nullptr);
        return;
    }
    // The archive answers only while it exists, and it lives as long as the application.
    archive->deleteChat(id, [this, id, done](std::exception_ptr failure) {
        // A failed write leaves every side chat as it was.
        if (failure) {
            if (done) done(failure);
            return;
        }
        // No early exit: several tabs, even of different profiles, may hold the same saved chat.
        for (const auto& [profileID, runtime] : runtimes())
            for (const auto& [tabID, tab] : runtime->tabs())
                if (SideChatState* chat = TabChat::existingSideChatOf(*tab); chat && chat->savedChatID.get() == id)
                    chat->startNewChat();
        scheduleSave();
        if (done) done(nullptr);
    });
}

void applyDeveloperExtras(ApplicationState& application, bool enabled) {
    for (const auto& entry : application.runtimes())
        for (const auto& tab : entry.second->tabs())
            if (const auto& page = tab.second->existingWebView()) page->setDeveloperExtrasEnabled(enabled);
}

}  // namespace mirl
