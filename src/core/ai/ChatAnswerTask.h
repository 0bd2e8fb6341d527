#pragma once

// The answers of a chat: one task per answer that resolves the model, calls the turn's provider,
// writes the streamed answer into the turn and records how it ended; and the program's own tools
// that models call while they answer. Everything runs on the main thread; every step that comes
// back from a provider checks first that the chat still exists and still runs that answer.

#include <exception>
#include <string>
#include <vector>

#include "core/ai/ChatProviders.h"
#include "core/ai/ChatSession.h"

namespace mirl {

// The answer runner of a session that answers with these providers.
ChatAnswerRunner chatAnswerRunner(ChatProviders providers);

// Runs one tool call of a model for the answer of `generation`: checks it, asks the user,
// searches or reads, records the sources of the answer and answers the text for the model.
// Fails with ChatCancelled when the answer ended meanwhile, and with the search's or the
// reader's own error.
ChatCancel runChatTool(ChatSession& session, ChatWebTools* web, const std::string& name,
                       const std::string& argument, const Uuid& turnID, const Uuid& generation, bool compact,
                       ChatCompletion<std::string> done);

// The web sources the program finds for a turn itself before the model answers: the search for
// the turn's web query once the user allows it, then, once allowed too, the result pages read.
// An empty list without a query, a search service or an allowed search; fails with ChatCancelled
// when the answer ended meanwhile, and with the search's own error.
ChatCancel findSideSources(ChatSession& session, ChatWebTools* web, const std::optional<std::string>& query,
                           const Uuid& turnID, const Uuid& generation,
                           ChatCompletion<std::vector<WebSearchResult>> done);
// The note on a turn of how many of its sources were read in full.
std::string pageReadStatus(std::size_t read, std::size_t sources);

// The text a failed answer leaves in its turn.
std::string answerFailureMessage(const std::exception_ptr& error, AIProvider provider,
                                 const ChatProviders& providers, const std::optional<std::string>& accountID);

// Whether ChatGPT refused the program's tools for this model, so that the answer is asked again
// without them.
bool refusesTools(const std::exception_ptr& error);

// A ChatGPT stream update written into its turn, over the sources of the answer.
void applyStreamUpdate(ChatTurn& turn, const ChatGPTStreamUpdate& update,
                       const std::vector<WebSearchResult>& toolSources);
// The whole answer text so far of Claude or the on-device model written into its turn.
void applyAnswerText(ChatTurn& turn, const std::string& text,
                     const std::vector<WebSearchResult>& toolSources);

// The questions of the visible turns before `turnID` (all of them when it isn't visible) that
// were answered in full.
std::vector<std::string> previousQuestions(const std::vector<ChatTurn>& turns, const Uuid& turnID);

}  // namespace mirl
