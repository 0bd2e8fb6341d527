#pragma once

// What the AI search page shows, decided from plain inputs: the texts that depend on the
// provider and the draft, the send rule and the fate of a link inside the page. Pure.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ai/ChatRecords.h"
#include "core/model/SearchEngine.h"

namespace mirl {

// The line under the empty page's title.
const char* chatProviderLine(AIProvider provider);
// The composer's footer.
const char* chatComposerFooter(std::string_view draft, AIProvider provider, bool chatGPTConnected);
const char* chatDraftPlaceholder(bool hasTurns);
// Whether Return or the send button sends the draft now.
bool canSendDraft(std::string_view draft, bool providerReady, bool searching, bool editing);
// "2 / 3" for the second of three versions of a question.
std::string chatVersionLabel(std::pair<std::size_t, std::size_t> position);

// The source cards of an answer: one per cited address, the first citation of each; four of
// them until the user shows them all.
struct ChatSourceCards {
    std::vector<ChatGPTCitation> visible;
    std::size_t count = 0;
    // "show all 5" or "show fewer"; none with four sources or fewer.
    std::optional<std::string> toggleTitle;
};
ChatSourceCards chatSourceCards(const std::vector<ChatGPTCitation>& citations, bool expanded);

// What a link inside the page does: open in a tab of the window, open with the desktop's
// default handler (the usage page of the ChatGPT site), or nothing.
enum class ChatLinkAction { openTab, openExternally, ignore };
ChatLinkAction chatLinkAction(std::string_view address, std::string_view usageAddress);

// An answer's text as label markup: escaped, its Markdown links and bare addresses made into
// links (whose fate `chatLinkAction` decides when they are followed).
std::string chatAnswerMarkup(std::string_view text);

// The usage settings page of the ChatGPT web site.
constexpr const char* chatGPTUsageURL = "https://chatgpt.com/settings/usage";

}  // namespace mirl
