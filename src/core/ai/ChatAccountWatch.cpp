/*
 * Connects a chat session to the signals of its ChatGPT and Claude accounts, and turns them into a
 * provider disconnect or a change notice on the session. The handlers hold the session weakly and
 * do nothing once it is gone, but they reach the accounts through plain pointers.
 */
#include "core/ai/ChatAccountWatch.h"

#include "core/ai/AIAccounts.h"
#include "core/ai/ChatSession.h"

namespace mirl {

namespace {

// Whether the chat answers with this ChatGPT connection now.
bool usesAccount(const ChatSession& session, const ChatGPTAccount& account) {
    // The chat's own account comes before the one selected in the settings. If neither names an
    // account, the given one counts as in use.
    std::optional<std::string> id = session.activeAccountID;
    if (!id) id = session.settings().currentAccountID();
    return !id || *id == account.connectionID;
}

}  // namespace

ChatAccountWatch::ChatAccountWatch(ChatSession& session, ChatGPTAccount* primary, ClaudeAccount* claude) {
    auto weak = session.weak();
    if (primary) {
        connections_.push_back(primary->connected.changed().connect([weak, primary] {
            ChatSession* s = Lifetime<ChatSession>::get(weak);
            if (!s) return;
            if (!primary->connected.get() && usesAccount(*s, *primary))
                s->providerDisconnected(AIProvider::chatgpt);
            else
                s->objectWillChange.emit();
        }));
        // Acts as soon as signing out begins, without waiting for `connected` to change.
        connections_.push_back(primary->disconnecting.changed().connect([weak, primary] {
            ChatSession* s = Lifetime<ChatSession>::get(weak);
            if (s && primary->disconnecting.get() && usesAccount(*s, *primary))
                s->providerDisconnected(AIProvider::chatgpt);
        }));
    }
    if (claude) {
        connections_.push_back(claude->connected.changed().connect([weak, claude] {
            ChatSession* s = Lifetime<ChatSession>::get(weak);
            if (s && !claude->connected.get()) s->providerDisconnected(AIProvider::claude);
        }));
        connections_.push_back(claude->objectWillChange.connect([weak] {
            if (ChatSession* s = Lifetime<ChatSession>::get(weak)) s->objectWillChange.emit();
        }));
    }
}

ChatAccountWatch::~ChatAccountWatch() {
    // A sigc::connection doesn't disconnect when it is destroyed, so without this loop the
    // handlers would stay attached to the accounts.
    for (auto& connection : connections_) connection.disconnect();
}

}  // namespace mirl
