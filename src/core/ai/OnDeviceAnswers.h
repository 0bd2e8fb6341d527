#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/ChatProviders.h"

namespace mirl {

// A language model that runs for this program: a session without tools opened with
// instructions, asked for a whole response or a streamed one, each capped in length. This
// computer has none of the other platform's models; the port lets the summaries be built and
// tested all the same. Completions run once, on the main thread.
class LanguageModel {
public:
    virtual ~LanguageModel() = default;
    virtual ChatCancel respond(AIProvider provider, const std::string& instructions,
                               const std::string& prompt, int maxResponseTokens,
                               ChatCompletion<std::string> done) = 0;
    // `snapshot` gets the whole response so far, at once each time it grows.
    virtual ChatCancel streamResponse(AIProvider provider, const std::string& instructions,
                                      const std::string& prompt, int maxResponseTokens,
                                      std::function<void(const std::string&)> snapshot,
                                      ChatCompletion<ChatDone> done) = 0;
};

// A text cut into consecutive pieces of at most `length` characters; an empty text gives none.
std::vector<std::string> splitIntoChunks(std::string_view text, std::size_t length);

// The final prompt of a page summary: the title line, the coverage line and the page's text.
std::string pageSummaryPrompt(const TabChatContext& context, std::string_view text);

// The on-device and private cloud answers. Each first asks whether the provider can answer now
// and refuses with its text when it can't, which on this computer is always; a summary that may
// go on reduces a long page piece by piece before the streamed final summary.
class OnDeviceAnswers final : public OnDeviceAnswering {
public:
    using Availability = std::function<std::optional<std::string>(AIProvider)>;
    static constexpr std::size_t pieceLength = 1200;
    static constexpr std::size_t pieceSummaryKept = 400;
    static constexpr int pieceResponseTokens = 160;
    static constexpr int finalResponseTokens = 512;

    // Without a model every request is refused with the provider's availability text.
    explicit OnDeviceAnswers(LanguageModel* model = nullptr, Availability availability = {});

    ChatCancel answer(OnDeviceAnswerRequest request, ChatCompletion<ChatDone> done) override;
    ChatCancel summarize(const TabChatContext& context, AIProvider provider,
                         std::function<void(const std::string& text)> progress,
                         ChatCompletion<ChatDone> done) override;
    std::string errorMessage(const std::exception_ptr& error) const override;

private:
    // The provider's refusal, none when it may answer.
    std::optional<std::string> refusal(AIProvider provider) const;

    LanguageModel* model_;
    Availability availability_;
};

extern const char* const pieceSummaryInstructions;

}  // namespace mirl
