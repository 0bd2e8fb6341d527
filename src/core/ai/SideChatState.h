#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/ChatComposerFiles.h"
#include "core/ai/ChatProviders.h"
#include "core/ai/ChatSession.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/model/BrowserPreferences.h"

namespace mirl {

class BackgroundQueue;
class CancellationToken;
class SideChatAccess;

// What a side chat asks of its tab and, through the tab's window, of the application. The tab
// may go at any time: every answer then says so (gone, no window, none).
class SideChatTab {
public:
    virtual ~SideChatTab() = default;

    // The tab still exists and is not disposed.
    virtual bool alive() const = 0;
    // The tab belongs to a window.
    virtual bool hasWindow() const = 0;
    // It shows a web page (not a built-in one).
    virtual bool showsWebPage() const = 0;
    virtual std::optional<std::string> url() const = 0;
    virtual Uuid navigationID() const = 0;
    virtual Uuid profileID() const = 0;
    // The chat's tab's profile is private: its chats are never saved.
    virtual bool privateProfile() const = 0;
    // The page a screenshot would be of; none for a page that is not a web page.
    virtual std::optional<TabChatTarget> captureTarget() const = 0;

    // None once the tab has no window.
    virtual const BrowserPreferences* preferences() const = 0;
    virtual void setPreferences(BrowserPreferences preferences) = 0;
    virtual SideChatAccess* access() = 0;
    // Keeps the conversation in the saved chats under `id`; `done` hears, on the main thread,
    // the reason it couldn't or none. Throws when it can't even be asked; false where there are
    // no saved chats.
    virtual bool archive(const Uuid& id, const Uuid& profileID, const std::vector<ChatTurn>& turns,
                         std::function<void(std::exception_ptr)> done) = 0;
    // Asks the tab's window to save the session.
    virtual void scheduleSave() = 0;
    virtual MainQueue& mainQueue() = 0;

    // The live web tabs of the chat tab's profile among `ids`, in window and workspace order.
    virtual std::vector<Uuid> attachedTabs(const std::vector<Uuid>& ids) const = 0;
    // Reads the page of the chat's tab (none: `tabID`'s, an attached tab) for a question.
    // Answers exactly once, on the main thread; ChatCancelled when the tab went.
    using PageRead = std::function<void(const ChatReply<TabChatContext>&)>;
    virtual void readPage(const std::optional<Uuid>& tabID, const std::optional<std::string>& selection,
                          const std::optional<std::string>& question, PageRead done) = 0;
    // The text selected on the chat's page, none when nothing is.
    virtual void readSelection(std::function<void(std::optional<std::string>)> done) = 0;
};

// The facts whether sharing with a cloud provider still needs the user's consent.
struct SideChatConsentFacts {
    bool summaryPending = false;
    bool includePage = false;
    bool attachesTabs = false;
    bool hasImages = false;
    bool hasDocuments = false;
    bool hasEarlierAttachments = false;
    AIProvider provider = AIProvider::chatgpt;
    bool cloudSharingAllowed = false;
    std::optional<AIProvider> permittedCloudProvider;
};
// Page material goes to a provider that answers off this computer only after consent given
// for exactly that provider.
bool needsCloudConsent(const SideChatConsentFacts& facts);

struct SideChatSendFacts {
    bool busy = false;
    bool providerReady = false;
    bool needsConsent = false;
    bool summaryPending = false;
    std::string_view draft;
    bool hasImages = false;
    bool modelAcceptsImages = false;
};
bool canSendSideChat(const SideChatSendFacts& facts);

// What an answer is doing, in the words of its progress line.
const char* answerPhaseText(AnswerPhase phase);
// The provider's name where the side chat says where page text goes.
const char* sharingProviderName(AIProvider provider);

// The side chat beside one tab: its conversation, what goes with the next question (the page,
// attached tabs and files), the consent to share page material with a cloud provider, the
// selection, the busy flags and the error text. Made by the tab on first use; main thread.
class SideChatState {
public:
    static constexpr const char* stoppedMessage = ChatSession::stoppedMessage;
    static constexpr const char* saveFailedPrefix =
        "chat couldn\u2019t be saved. your conversation is still here. ";
    static constexpr const char* settingsChangedMessage =
        "chat settings changed while reading the page. send again.";
    // The session took no question (an answer started meanwhile): nothing that went with it is lost.
    static constexpr const char* notSentMessage = "another answer is running. send again when it finishes.";
    static constexpr const char* summaryQuestion = "summarize this page";
    static constexpr const char* tooManyFilesMessage = ChatComposerFiles::tooManyFilesMessage;
    // The wait after the last change of the turns before the conversation is saved.
    static constexpr std::chrono::milliseconds saveDelay{600};

    // `session` is made by the owner (its settings and answers come from the program).
    SideChatState(std::unique_ptr<SideChatTab> tab, ChatSessionSettings settings, ChatAnswerRunner runner);
    ~SideChatState();
    SideChatState(const SideChatState&) = delete;
    SideChatState& operator=(const SideChatState&) = delete;

    sigc::signal<void()> objectWillChange;
    ChatSession session;
    Published<std::vector<Uuid>> attachedTabIDs{objectWillChange, {}};
    Published<Uuid> savedChatID{objectWillChange, Uuid::make()};
    Published<bool> includePage{objectWillChange, false};
    Published<bool> summaryPending{objectWillChange, false};
    Published<bool> capturing{objectWillChange, false};
    // The page context last read for this chat.
    Published<std::optional<TabChatContext>> preview{objectWillChange, std::nullopt};
    Published<std::optional<std::string>> error{objectWillChange, std::nullopt};
    // The files for the next question; their failures go into `error`.
    ChatComposerFiles files{objectWillChange,
                            [this](std::optional<std::string> text) { error = std::move(text); }};
    Published<std::vector<ChatImageAttachment>>& images = files.images;
    Published<std::vector<ChatDocumentAttachment>>& documents = files.documents;
    Published<bool>& importingFiles = files.importing;
    Published<std::optional<std::string>> selection{objectWillChange, std::nullopt};
    std::optional<Uuid> selectionNavigation;
    std::optional<std::string> selectionURL;
    // Renewed whenever running work is abandoned: late results of older work are dropped.
    Uuid generation = Uuid::make();
    std::optional<std::string> disconnectError;
    // The provider the disconnect notice is about.
    std::optional<AIProvider> disconnectedProvider;

    // The consent and the provider it was given for, always set together.
    bool cloudSharingAllowed() const { return cloudSharingAllowed_.get(); }
    Published<bool>& cloudSharingAllowedChanged() { return cloudSharingAllowed_; }
    const std::optional<AIProvider>& permittedCloudProvider() const { return permittedCloudProvider_; }
    void setCloudSharingAllowed(bool allowed);

    SideChatTab& tab() { return *tab_; }

    // ---- the conversation ----
    void stop();
    void startNewChat();
    // True when nothing is lost so far: the save was asked, or there is nothing to save; else the
    // reason is in `error`. The saved chats write on their worker: `done` hears at the end
    // whether the conversation was kept (a failure's reason also goes into `error`).
    bool saveChat(std::function<void(bool kept)> done = {});
    // Saves the conversation and starts a new one once it was kept and has not changed since;
    // one that can't be kept stays, its reason in `error` and given to `failed`.
    void retire(std::function<void(const std::string&)> failed = {});
    void providerDisconnected(AIProvider provider);
    void providerReconnected(AIProvider provider);
    // The tab went to another address: what was read of the old page goes.
    void pageChanged();

    // ---- questions ----
    bool hasEarlierAttachments() const;
    bool needsCloudConsent() const;
    bool canSend() const;
    bool busy() const { return capturing.get() || importingFiles.get() || session.searching.get(); }
    void submit(bool sending);
    void allowCloudSharing();
    void resetProvider();
    void selectProvider(AIProvider provider);
    std::vector<Uuid> attachedTabs() const;
    void captureSelection(std::function<void()> done = {});
    void clearSelection();
    enum class BusyFlag { capturing, importingFiles };
    void finish(const Uuid& generation, BusyFlag flag);

    // ---- material ----
    void requestSummary();
    // Reads files on a worker: `load` gets the URLs, the current images and documents and
    // whether the model takes images, and answers with the new lists (or an error) on the main
    // thread; a stop or a new chat sets `cancel`.
    using FileBatch = ChatComposerFiles::Batch;
    using FileLoad = ChatComposerFiles::Load;
    // Files dropped or pasted: false when the chat is busy and does not take them.
    bool addDroppedFiles(const std::vector<std::string>& urls, const FileLoad& load);
    void importFiles(std::vector<std::string> urls, const FileLoad& load);
    void openSavedChat(const Uuid& id, std::vector<ChatTurn> turns);

private:
    bool lockedOut() const;
    // A disconnect notice goes once the chat asks a provider it isn't about.
    void dropOtherProvidersNotice();
    void scheduleSaveAfterChange();
    struct Submission;
    void runSubmission(std::shared_ptr<Submission> submission);
    static void readAttachedTabs(std::weak_ptr<SideChatState*> weak, std::shared_ptr<Submission> submission,
                                 std::size_t index);
    void endSubmission(Submission& submission, std::exception_ptr failure);
    void handOff(Submission& submission);

    std::unique_ptr<SideChatTab> tab_;
    Published<bool> cloudSharingAllowed_{objectWillChange, false};
    std::optional<AIProvider> permittedCloudProvider_;
    std::optional<MainQueue::TaskID> pendingSave_;
    std::vector<sigc::connection> observations_;
    Lifetime<SideChatState> lifetime_{this};
};

}  // namespace mirl
