#pragma once

// How an answer's markers become links: "[n]" names the n-th web source of the answer, "[page]"
// the chat's page or screenshot, "[tab1]", "[tab2]"... the attached pages. Offsets are counted
// in Unicode scalars of the answer text. Pure; any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/ChatRecords.h"

namespace mirl {

// The link a page or screenshot citation points at.
std::string chatContextLink(const Uuid& id);

// A citation for every "[n]" marker whose n names one of `sources` (counted from 1).
std::vector<ChatGPTCitation> webSourceCitations(std::string_view text,
                                                const std::vector<WebSearchResult>& sources);
// The markers "[" + label + "]" of a page's text; with `numbered` also "[1]".
std::vector<ChatGPTCitation> pageCitations(std::string_view text, const TabChatContext& context,
                                           std::string_view label, bool numbered);
// The markers "[page]" of a screenshot; with `numbered` also "[1]".
std::vector<ChatGPTCitation> captureCitations(std::string_view text, const TabChatCapture& capture,
                                              bool numbered);

// A relevance excerpt of at most `limit` characters of `text` for `question`: the opening lines,
// then the lines that name the question's words most often.
std::string searchExcerpt(std::string_view text, std::string_view question, std::size_t limit);

}  // namespace mirl
