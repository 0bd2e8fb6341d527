#pragma once

// What a model is given besides the question: the pages and files of a turn as untrusted JSON
// data behind fixed headers, the earlier turns as history, and the results of its tools. Words
// taken from pages, tabs and files never reach a model as instructions.

#include <optional>
#include <string>
#include <vector>

#include "core/ai/ChatTurn.h"
#include "core/base/JsonValue.h"

namespace mirl {

namespace AIEvidence {

// One page whose text goes to the model; `citation` is the name the model cites it by ("page",
// "tab1", ...).
struct Page {
    std::string citation;
    std::string title;
    std::string url;
    std::string coverage;
    std::string text;

    Page(const TabChatContext& context, std::string citation);
};

// One numbered web source of a tool result.
struct Source {
    std::string citation;
    std::string title;
    std::string url;
    std::string evidenceType;
    std::string text;
};

// The question with the turn's page evidence before it; the question alone without pages.
std::string evidencePrompt(const std::string& question, const std::optional<TabChatContext>& context,
                           const std::vector<TabChatContext>& attachedPages);
// The JSON text of a tool's answer; "{}" when it can't be written.
std::string toolResultJSON(const std::string& status, const std::vector<Source>& sources);

}  // namespace AIEvidence

// A message of a chat request: "content" is a text, or for ChatGPT a list of content parts.
struct ChatMessage {
    std::string role;
    JsonValue content;

    bool operator==(const ChatMessage&) const = default;
};

// The turn's attached files as an untrusted block; empty without documents.
std::string attachedFilesBlock(const ChatTurn& turn);
// The question and the answer an earlier turn contributes to the history.
std::vector<ChatMessage> historyMessages(const ChatTurn& turn);
// The message that asks the turn's question with its evidence and files.
ChatMessage currentUserMessage(const ChatTurn& turn);

// The history of an answer: the complete, error-free visible turns before the answered one
// (all of them when it isn't visible), the last six of them as messages within 60,000 bytes.
struct ChatHistory {
    std::vector<ChatMessage> messages;
    std::vector<ChatTurn> earlierTurns;
};
ChatHistory selectHistory(const std::vector<ChatTurn>& visible, const Uuid& answered);
// The messages of a request: a summary asks without history.
std::vector<ChatMessage> requestMessages(const ChatTurn& turn, const std::vector<ChatMessage>& history);
// For a ChatGPT model that takes images: the earlier exchanges' user messages carry their images
// and screenshots, newest first, within four slots and 20,000,000 bytes shared with the current turn.
void attachEarlierMedia(std::vector<ChatMessage>& history, const std::vector<ChatTurn>& earlierTurns,
                        const ChatTurn& current);

// The caption sent with a screenshot.
std::string evidenceCaption(const TabChatCapture& capture);

}  // namespace mirl
