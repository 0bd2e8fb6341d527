#pragma once

#include <memory>

#include "core/ai/SideChatState.h"
#include "core/web/WebPage.h"

namespace mirl {

class BrowserTab;
class Clock;

// The side chat of `tab`, asking the tab, its window and the application through the tab's
// window port; its conversation answers with the program's providers.
std::unique_ptr<SideChatState> makeTabSideChat(BrowserTab& tab, MainQueue& queue, const Clock& clock);

// The page-reading script's answer as the page context of `tab`; throws ChatGPTFailure with
// the engine's or the reader's text.
TabChatContext tabChatContextOf(const BrowserTab& tab, const ScriptResult& result, const Date& capturedAt,
                                const std::optional<std::string>& selection);

}  // namespace mirl
