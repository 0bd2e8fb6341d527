#pragma once

// The JSON body of a Responses API answer request: the model, the conversation, the
// instructions, and what goes with the question (effort, images, screenshot, the program's
// tools). Pure.

#include <optional>
#include <string>
#include <vector>

#include "core/ai/ChatRecords.h"
#include "core/base/Date.h"
#include "core/base/JsonValue.h"

namespace mirl {

// The instructions every answer starts from; the on-device model reads them too.
std::string answerInstructions();

// One app-run source as the model reads it: "[1] title — address (page extract)" and its text.
std::string webSourceEntry(std::size_t position, const WebSearchResult& source);

// The calendar day of `date` where the user is, as "2026-12-19".
std::string localISODate(Date date);

// The body before what goes with the question: the question and earlier questions default to
// the input's own user messages; the sources are appended to the last message.
JsonValue answerRequestBody(std::vector<JsonValue> input, const std::string& model, const std::string& today,
                            const std::optional<std::vector<WebSearchResult>>& sources,
                            const std::optional<std::string>& question,
                            const std::optional<std::vector<std::string>>& previousQuestions);

struct AnswerRequestExtras {
    std::optional<std::string> reasoningEffort;
    std::vector<ChatImageAttachment> images;
    std::optional<TabChatCapture> capture;
    // Whether the request may ask for a screenshot, and may search and read pages.
    bool captureRunner = false;
    bool webRunner = false;
    bool summary = false;
};

// Adds the effort, the images and screenshot, the tools and their instructions, or turns the
// body into a summary request.
void completeAnswerRequest(JsonValue& body, const AnswerRequestExtras& extras);

// Takes the program's tools off a body, for the last request of an answer.
void removeAnswerTools(JsonValue& body);

}  // namespace mirl
