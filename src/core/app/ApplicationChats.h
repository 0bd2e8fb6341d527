#pragma once

// How the application gives its chats their AI providers: the ChatGPT connections (each with the
// login keyring and the browser for its sign-in) and Claude, with the readiness and choices of
// those connections as the chats see them.

#include <memory>
#include <string>

namespace mirl {

class BrowserApplication;
class ChatGPTAccount;
class ChatGPTAccounts;
class ChatSession;
class ClaudeAccount;
class SideChatState;

std::unique_ptr<ChatGPTAccount> makeChatGPTAccount(BrowserApplication& application,
                                                   const std::string& connectionID, bool persistCredentials);
// Gives the chat the ChatGPT connections' readiness, account, models and choices; the returned
// watch follows the connections for it and must live as long as the chat.
std::shared_ptr<void> prepareApplicationChat(ChatSession& chat, ChatGPTAccounts& chatGPT,
                                             ClaudeAccount& claude);
// The same for a tab's side chat, which besides says so when its provider's connection goes and
// clears that text when it comes back.
std::shared_ptr<void> prepareApplicationSideChat(SideChatState& chat, ChatGPTAccount& primary,
                                                 ChatGPTAccounts& chatGPT, ClaudeAccount& claude);
// A page in the user's default browser; in a new tab of the focused window when that browser
// is this program (or there is none).
bool openInDefaultBrowser(BrowserApplication& application, const std::string& url);

}  // namespace mirl
