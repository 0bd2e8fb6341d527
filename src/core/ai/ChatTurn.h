#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ai/ChatRecords.h"
#include "core/base/JsonFwd.h"
#include "core/base/Uuid.h"
#include "core/model/SearchEngine.h"

namespace mirl {

// One question of a chat and its answer, with the provider, account and model that answer it and
// what was sent along. Saved chats keep it as a JSON object whose keys are these field names.
struct ChatTurn {
    Uuid id;
    // The question as sent, trimmed.
    std::string query;
    // The answer so far.
    std::string text;
    std::vector<ChatGPTCitation> citations;
    bool complete = false;
    // Why the answer failed or was interrupted.
    std::optional<std::string> error;
    AnswerPhase phase = AnswerPhase::connecting;
    std::vector<LiveSearchSource> sources;
    // The web search the answer ran.
    std::optional<std::string> searchQuery;
    AIProvider provider = AIProvider::chatgpt;
    bool externalSources = false;
    std::optional<TabChatContext> context;
    // A web query the program was asked to run for this question.
    std::optional<std::string> webQuery;
    // The ChatGPT connection that answers; none for other providers.
    std::optional<std::string> accountID;
    std::optional<std::string> modelID;
    std::optional<std::string> modelName;
    std::optional<std::string> pageReadStatus;
    // The tab whose screenshot the model may ask for.
    std::optional<TabChatTarget> captureTarget;
    std::optional<TabChatCapture> capture;
    std::optional<std::string> captureStatus;
    std::vector<TabChatContext> attachedPages;
    std::vector<ChatImageAttachment> images;
    // None when nothing is attached, never an empty list.
    std::optional<std::vector<ChatDocumentAttachment>> documents;
    std::optional<std::string> reasoningEffort;
    // True for a page summary; none otherwise.
    std::optional<bool> isSummary;

    ChatTurn() = default;
    ChatTurn(Uuid id, std::string query) : id(id), query(std::move(query)) {}
    bool operator==(const ChatTurn&) const = default;
};

void toJson(JsonWriter& out, const ChatTurn& value);
// Throws JsonError for a turn that lacks a required key, holds a value of the wrong type or an
// unknown phase or provider; unknown keys are ignored.
void fromJson(const JsonIn& in, ChatTurn& out);

}  // namespace mirl
