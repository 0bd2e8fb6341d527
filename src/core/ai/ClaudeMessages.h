#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"

namespace mirl {

// The fixed system text of every provider's page summaries.
extern const char* const pageSummaryInstructions;

// What one Messages request of a Claude answer carries besides the conversation.
struct ClaudeRequestInputs {
    std::string model;
    bool isSummary = false;
    // Only decides the app-context paragraph; none counts as the empty text.
    std::optional<std::string> question;
    std::vector<std::string> previousQuestions;
    // The chat offers the web tools.
    bool hasToolRunner = false;
    // 0 for an answer's first request, one more after each response that called tools.
    int requestNumber = 0;
};

// The answers of Claude's requests are limited to this many requests each.
inline constexpr int claudeRequestLimit = 5;

std::string claudeSystemText(const ClaudeRequestInputs& inputs);
// search_web and fetch_page, in that order.
JsonValue claudeToolDefinitions();
// The body of a streamed Messages request: model, max_tokens, stream, system, messages and,
// while the answer may still call them, the tools.
JsonValue claudeMessagesBody(const ClaudeRequestInputs& inputs, const std::vector<JsonValue>& messages);

}  // namespace mirl
