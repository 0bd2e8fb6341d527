#include "core/ai/ChatSession.h"

#include "core/base/Text.h"

namespace mirl {

void ChatSession::startQuestion(const std::string& question, std::optional<AIProvider> provider) {
    startNewChat();
    providerOverride = provider;
    draft = std::string(trimmedWhitespaceAndNewlines(question));
    questionStarted.emit(draft.get());
}

}  // namespace mirl
