#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/ai/AIEvidence.h"
#include "core/ai/ChatModel.h"
#include "core/ai/ChatTurn.h"
#include "core/base/Lifetime.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/model/SearchEngine.h"

namespace mirl {

class ChatGPTAccount;

// How a screenshot came out: taken, failed, or cancelled with the work that asked for it.
struct ChatCaptureOutcome {
    std::optional<TabChatCapture> capture;
    bool cancelled = false;
};

// The answer to a screenshot request: the screenshot to share, none, or the end of the work
// that asked (the answer was stopped, superseded or the screenshot shows something else).
struct ChatCaptureAnswer {
    std::optional<TabChatCapture> capture;
    bool cancelled = false;
};

// What the owner of a session decides for it: its choices, whether AI may be used now and
// whether a provider can answer. Read fresh at every call. The defaults are those of a program
// with no connected provider.
struct ChatSessionSettings {
    std::function<std::optional<AIProvider>()> selectedProvider = [] { return std::optional<AIProvider>(); };
    std::function<std::optional<std::string>()> selectedAccountID = [] { return std::optional<std::string>(); };
    std::function<std::optional<std::string>()> selectedModelID = [] { return std::optional<std::string>(); };
    std::function<std::optional<std::string>()> selectedReasoningEffort = [] {
        return std::optional<std::string>();
    };
    std::function<bool()> enabled = [] { return true; };
    // Whether the provider can answer now, with that ChatGPT connection or the chat's own.
    std::function<bool(AIProvider, const std::optional<std::string>& accountID)> providerReady =
        [](AIProvider, const std::optional<std::string>&) { return false; };
    // The ChatGPT connection the chat uses now, for its connection panel; none without one.
    std::function<ChatGPTAccount*()> currentAccount = []() -> ChatGPTAccount* { return nullptr; };
    // The connection id of the ChatGPT account the chat uses now.
    std::function<std::optional<std::string>()> currentAccountID = [] { return std::optional<std::string>(); };
    // The chosen account's reasoning effort and model, when the chat names none.
    std::function<std::optional<std::string>()> accountReasoningEffort = [] { return std::optional<std::string>(); };
    std::function<std::optional<std::string>(AIProvider)> accountModelID = [](AIProvider) {
        return std::optional<std::string>();
    };
    std::function<bool()> currentModelAcceptsImages = [] { return false; };
    // The models a provider's connection lists now, for the model menu.
    std::function<std::vector<ChatModel>(AIProvider)> models = [](AIProvider) {
        return std::vector<ChatModel>();
    };
    // The name a provider's model had when last listed; none for a model never seen.
    std::function<std::optional<std::string>(AIProvider, const std::string&)> savedModelName;
    // The desktop's alert sound, played when a tool approval is asked.
    std::function<void()> alertSound = [] {};
    // Takes a screenshot of the chat's tab; none where the chat has no tab to show.
    std::function<void(const TabChatTarget&, std::function<void(const ChatCaptureOutcome&)>)> capturePage;
};

class ChatSession;

// The start of one answer: the turn as it was when the answer began and the complete, error-free
// visible turns before it.
struct ChatAnswerStart {
    Uuid generation;
    ChatTurn turn;
    std::vector<ChatTurn> earlierTurns;
    // The last exchanges of those turns as messages.
    std::vector<ChatMessage> history;
};

// Produces answers. It reports through the session (`updateTurn` while `isCurrent` holds,
// then `finishAnswer`) and returns the way to cancel it.
using ChatAnswerRunner = std::function<std::function<void()>(ChatSession&, const ChatAnswerStart&)>;

// What one question may carry.
struct ChatQuestionLimits {
    static constexpr std::size_t questionBytes = 8000;
    static constexpr std::size_t attachedPages = 5;
    static constexpr std::size_t attachments = 4;
    static constexpr std::int64_t documentFileBytes = 10'000'000;
    static constexpr std::size_t documentCharacters = 40'000;
    static constexpr std::size_t allDocumentCharacters = 80'000;
    static constexpr std::int64_t allSourceBytes = 20'000'000;
    static constexpr std::size_t imageBytes = 10'000'000;
    static constexpr std::size_t allImageBytes = 20'000'000;
};

// Whether the attachments of a question stay within the limits; images also need a model that
// takes them.
bool attachmentsFit(const std::vector<TabChatContext>& attachedPages, const std::vector<ChatImageAttachment>& images,
                    const std::vector<ChatDocumentAttachment>& documents, bool modelAcceptsImages);

// What a question is sent with besides its text.
struct ChatSendOptions {
    std::optional<TabChatContext> context;
    std::optional<std::string> webQuery;
    std::optional<TabChatTarget> captureTarget;
    std::vector<TabChatContext> attachedPages;
    std::vector<ChatImageAttachment> images;
    std::vector<ChatDocumentAttachment> documents;
    bool isSummary = false;
};

// One AI conversation, on the main thread. Its turns form a tree: a new question follows the
// last visible turn, an edited question becomes a version beside the one it replaces, and the
// published transcript `turns` is the path of the selected versions. At most one answer runs;
// every answer and every stop renews `generation`, and only results of the current generation
// are applied.
class ChatSession {
public:
    struct Node {
        ChatTurn turn;
        std::optional<Uuid> parent;
    };

    explicit ChatSession(ChatSessionSettings settings = {}, ChatAnswerRunner runner = {});
    ~ChatSession();
    ChatSession(const ChatSession&) = delete;
    ChatSession& operator=(const ChatSession&) = delete;

    sigc::signal<void()> objectWillChange;
    // Identifies the conversation in the chat archive; renewed by every fresh chat.
    Published<Uuid> archiveID{objectWillChange, Uuid::make()};
    Published<std::string> draft{objectWillChange, ""};
    // The visible transcript.
    Published<std::vector<ChatTurn>> turns{objectWillChange, {}};
    Published<bool> searching{objectWillChange, false};
    Published<std::optional<Uuid>> activeTurnID{objectWillChange, std::nullopt};
    // None lets the routing settings choose.
    Published<std::optional<AIProvider>> providerOverride{objectWillChange, std::nullopt};
    std::optional<std::string> modelOverride;
    std::optional<std::string> accountOverride;
    bool hasAccountOverride = false;
    std::optional<std::string> activeAccountID;
    const Uuid& generation() const { return generation_; }

    // Approvals waiting for the user, each published exactly while its wait is pending.
    Published<std::optional<ChatToolRequest>> toolRequest{objectWillChange, std::nullopt};
    Published<std::optional<PageReadRequest>> pageReadRequest{objectWillChange, std::nullopt};
    Published<std::optional<PageCaptureRequest>> pageCaptureRequest{objectWillChange, std::nullopt};
    Published<bool> allowsAllPageReads{objectWillChange, false};
    Published<bool> allowsAllCaptures{objectWillChange, false};
    // Tool kinds allowed for the whole chat, and denied for the rest of the current answer.
    std::set<std::string> allowedTools;
    std::set<std::string> deniedTools;
    // Sources of the current answer, numbered by their place.
    std::vector<WebSearchResult> toolSources;
    // Models that refused the program's tools: asked without them for the rest of the chat.
    std::set<std::string> unavailableCaptureModels;
    // Only a side chat offers models a screenshot of its tab.
    bool isSideChat = false;

    void setSettings(ChatSessionSettings settings) { settings_ = std::move(settings); }
    void setAnswerRunner(ChatAnswerRunner runner) { runner_ = std::move(runner); }
    const ChatSessionSettings& settings() const { return settings_; }

    // ---- the tree ----
    void rebuildTurns();
    void insert(ChatTurn turn, const std::optional<Uuid>& parent);
    // The turn's place among its versions and their number; (0, 1) when unknown.
    std::pair<std::size_t, std::size_t> versionPosition(const Uuid& turnID) const;
    void selectVersion(const Uuid& turnID, int offset);
    bool canEdit(const Uuid& turnID) const;
    void submitEdit(const Uuid& turnID, const std::string& query);
    // Changes one turn in the tree, and in the transcript when it is visible.
    void updateTurn(const Uuid& turnID, const std::function<void(ChatTurn&)>& change);
    const std::map<Uuid, Node>& nodes() const { return nodes_; }

    // ---- chats ----
    // Stops a running answer and clears the conversation.
    void startNewChat();
    // Shows a saved chat as one line of turns; an unfinished answer reads as interrupted.
    void restore(std::vector<ChatTurn> saved);
    void clearOverrides();

    // ---- answers ----
    // Sends the draft; a refused question changes nothing. True when the answer started.
    bool send(const ChatSendOptions& options);
    bool send() { return send(ChatSendOptions{}); }
    // Starts a fresh chat with the provider and sends the trimmed question when it is ready.
    void startQuestion(const std::string& question, std::optional<AIProvider> provider);
    bool canRetry(const Uuid& turnID) const;
    void retry(const Uuid& turnID);
    // Ends the running answer, marking its turn with `message`.
    void stop(const std::string& message);
    // The provider that answers the next question.
    AIProvider currentProvider() const;
    // The model chosen for this chat, else the owner's.
    std::optional<std::string> chosenModelID() const;
    // A provider's connection went: its running answer stops, and the chat's standing
    // permissions go when it was the chat's provider.
    void providerDisconnected(AIProvider provider);
    // The provider's name in the texts of a chat.
    static const char* providerLabel(AIProvider provider);

    // ---- approvals ----
    // Answers whether a tool may run: at once from what the user chose for the chat or the
    // answer, else once the user decides; a stop answers false.
    void approveTool(const std::string& kind, const std::string& value, const Uuid& turnID,
                     std::function<void(bool)> done);
    // Whether the pages found by the program's own search may be read in full.
    void approvePageRead(std::vector<WebSearchResult> sources, std::function<void(bool)> done);
    // Takes the screenshot and offers it; answers what may be shared.
    void requestCapture(const TabChatTarget& target, const std::string& reason, const Uuid& turnID,
                        const Uuid& answerGeneration, std::function<void(const ChatCaptureAnswer&)> done);
    // The user's answer to the request with this id; any other id does nothing.
    void decideTool(PageReadDecision decision, const Uuid& id);
    void decidePageRead(PageReadDecision decision, const Uuid& id);
    void decideCapture(PageReadDecision decision, const Uuid& id);

    // For the answer runner: whether its generation is still the session's, and its end.
    bool isCurrent(const Uuid& answerGeneration) const { return answerGeneration == generation_; }
    // For work that outlives a call: the session while it exists.
    std::weak_ptr<ChatSession*> weak() const { return lifetime_.weak(); }
    void finishAnswer(const Uuid& answerGeneration);

    sigc::signal<void(const std::string& question)> questionStarted;

    static constexpr const char* stoppedMessage = "answer stopped. this answer is unfinished.";
    static constexpr const char* interruptedMessage = "this answer was interrupted.";

private:
    void run(const ChatTurn& turn);
    // Ends every pending approval with false, in the order tool, page read, screenshot.
    void endApprovals();
    void recordCapture(const Uuid& turnID, const std::optional<TabChatCapture>& shared);
    bool isVisible(const Uuid& turnID) const;

    ChatSessionSettings settings_;
    ChatAnswerRunner runner_;
    std::map<Uuid, Node> nodes_;
    std::map<std::optional<Uuid>, std::vector<Uuid>> children_;
    std::map<std::optional<Uuid>, Uuid> selectedBranch_;
    Uuid generation_ = Uuid::make();
    std::function<void()> cancelAnswer_;
    std::function<void(bool)> toolContinuation_;
    std::function<void(bool)> pageReadContinuation_;
    std::function<void(bool)> captureContinuation_;
    Lifetime<ChatSession> lifetime_{this};
};

}  // namespace mirl
