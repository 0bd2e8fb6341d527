/*
 * Drives one side chat from a question to the session: submit() freezes the question and its
 * material, reads the page and then the attached tabs through SideChatTab, and endSubmission()
 * hands the result to session.send(). Each run carries a generation; stop(), startNewChat() and
 * providerDisconnected() renew it, so late answers from older reads are dropped instead of shown.
 * Callbacks hold a weak lifetime because the chat may go before a read or save ends. Changes of
 * the turns feed a delayed save under savedChatID. Consent to cloud sharing is checked before
 * reading and again before sending.
 */
#include "core/ai/SideChatState.h"

#include <exception>
#include <utility>

#include "core/ai/ChatAttachments.h"
#include "core/ai/SideChatAccess.h"
#include "core/base/BackgroundQueue.h"
#include "core/base/CancellationToken.h"
#include "core/base/Text.h"

namespace mirl {

// Consent counts for one provider: given for claude, it no longer holds once facts.provider is
// chatgpt, and the last line asks again. With nothing to share, or with the onDevice provider, no
// consent is needed.
bool needsCloudConsent(const SideChatConsentFacts& facts) {
    bool sharesMaterial = facts.summaryPending || facts.includePage || facts.attachesTabs ||
                          facts.hasImages || facts.hasDocuments || facts.hasEarlierAttachments;
    if (!sharesMaterial || facts.provider == AIProvider::onDevice) return false;
    if (!facts.cloudSharingAllowed) return true;
    return facts.permittedCloudProvider != facts.provider;
}

// The order matters: a pending summary is accepted before the draft is looked at, because submit()
// uses a fixed question for it.
bool canSendSideChat(const SideChatSendFacts& facts) {
    if (facts.busy || !facts.providerReady || facts.needsConsent) return false;
    if (facts.summaryPending) return true;
    if (trimmedWhitespaceAndNewlines(facts.draft).empty()) return false;
    // The limit is in bytes of the untrimmed draft, so in UTF-8 text an é uses two of them.
    if (facts.draft.size() > ChatQuestionLimits::questionBytes) return false;
    return !facts.hasImages || facts.modelAcceptsImages;
}

const char* answerPhaseText(AnswerPhase phase) {
    switch (phase) {
        case AnswerPhase::connecting:
            return "connecting\u2026";
        case AnswerPhase::searching:
            return "searching the web\u2026";
        case AnswerPhase::awaitingPermission:
            return "waiting for page access\u2026";
        case AnswerPhase::reading:
            return "reading sources\u2026";
        case AnswerPhase::writing:
            return "writing your answer\u2026";
        case AnswerPhase::complete:
            return "answer ready";
    }
    return "connecting\u2026";
}

const char* sharingProviderName(AIProvider provider) {
    switch (provider) {
        case AIProvider::chatgpt:
            return "OpenAI";
        case AIProvider::claude:
            return "Anthropic";
        case AIProvider::onDevice:
            return "this computer";
        case AIProvider::privateCloud:
            return "private cloud model";
    }
    return "OpenAI";
}

// What a submission fixed when it started; the task uses it unchanged.
struct SideChatState::Submission {
    // Copy of the state's generation at the start; a difference later means this run was
    // abandoned.
    Uuid generation;
    bool isSummary = false;
    std::string question;
    bool includePage = false;
    std::vector<Uuid> attachedTabs;
    std::vector<ChatImageAttachment> images;
    std::vector<ChatDocumentAttachment> documents;
    // False reads the material for the preview only; the question is not asked.
    bool sending = true;
    AIProvider provider = AIProvider::chatgpt;
    std::optional<std::string> model;
    std::optional<std::string> account;
    std::optional<TabChatTarget> captureTarget;
    std::optional<std::string> selectionText;
    std::optional<TabChatContext> context;
    std::vector<TabChatContext> attachedPages;
};

SideChatState::SideChatState(std::unique_ptr<SideChatTab> tab, ChatSessionSettings settings,
                             ChatAnswerRunner runner)
    : session(std::move(settings), std::move(runner)), tab_(std::move(tab)) {
    session.isSideChat = true;
    includePage = tab_->alive() && tab_->showsWebPage() && tab_->url().has_value();
    session.objectWillChange.connect(objectWillChange.make_slot());
    // The slot holds a plain this, so the destructor has to disconnect it.
    observations_.push_back(session.turns.changed().connect([this] { scheduleSaveAfterChange(); }));
}

SideChatState::~SideChatState() {
    for (auto& connection : observations_) connection.disconnect();
    if (pendingSave_) tab_->mainQueue().cancel(*pendingSave_);
}

void SideChatState::setCloudSharingAllowed(bool allowed) {
    // Records the provider in use now, so a later switch voids the consent without anyone clearing
    // it.
    permittedCloudProvider_ = allowed ? std::optional<AIProvider>(session.currentProvider()) : std::nullopt;
    cloudSharingAllowed_ = allowed;
}

// Locked when a password is required and the access object is missing or not unlocked. Without
// preferences nothing can require one, so the chat counts as open.
bool SideChatState::lockedOut() const {
    const BrowserPreferences* preferences = tab_->preferences();
    if (!preferences || !preferences->effectiveRequireSideChatPassword()) return false;
    SideChatAccess* access = tab_->access();
    return !access || !access->unlocked.get();
}

// ---- the conversation ----

void SideChatState::stop() {
    // Reads already under way still answer, but endSubmission() finds another generation and drops
    // them. Their finish() is ignored for the same reason, so capturing has to be cleared here.
    generation = Uuid::make();
    files.cancel();
    capturing = false;
    summaryPending = false;
    session.stop(stoppedMessage);
}

void SideChatState::startNewChat() {
    // The delayed save reads the id and the turns when it runs; a fresh id keeps the emptied chat
    // from being written over the old one. Nothing is saved here: openSavedChat() and retire()
    // save first.
    savedChatID = Uuid::make();
    attachedTabIDs = std::vector<Uuid>{};
    files.clear();
    stop();
    session.startNewChat();
    preview = std::nullopt;
    error = std::nullopt;
    setCloudSharingAllowed(false);
    summaryPending = false;
    clearSelection();
}

namespace {

// The exception is rethrown because its type can be read only in a catch. `failure` must not be
// null; something that is no std::exception yields the bare prefix.
std::string saveFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return std::string(SideChatState::saveFailedPrefix) + error.what();
    } catch (...) {
        return std::string(SideChatState::saveFailedPrefix);
    }
}

}  // namespace

bool SideChatState::saveChat(std::function<void(bool)> done) {
    // Gives the same answer to the caller and to `done`. It refers to the parameter, so it must
    // not outlive this call, whereas `ended` below holds its own copy.
    auto answer = [&done](bool kept) {
        if (done) done(kept);
        return kept;
    };
    // Without a window there is nowhere to save, which loses nothing only if there are no turns.
    if (!tab_->alive() || !tab_->hasWindow()) return answer(session.turns.get().empty());
    // A private chat is never stored, so it counts as kept and callers may go on to replace it.
    if (tab_->privateProfile()) return answer(true);
    // The end may come after the chat went (a closed tab): whoever asked still hears it.
    auto ended = [weak = lifetime_.weak(), done](std::exception_ptr failure) {
        if (failure)
            if (SideChatState* self = Lifetime<SideChatState>::get(weak)) self->error = saveFailure(failure);
        if (done) done(!failure);
    };
    try {
        // False means no saved chats exist, judged like the missing window above; true means only
        // that the save was asked, and `ended` brings the outcome.
        if (!tab_->archive(savedChatID.get(), tab_->profileID(), session.turns.get(), std::move(ended)))
            return answer(session.turns.get().empty());
    } catch (...) {
        error = saveFailure(std::current_exception());
        return answer(false);
    }
    tab_->scheduleSave();
    return true;
}

void SideChatState::retire(std::function<void(const std::string&)> failed) {
    // Id and turns are remembered to compare them when the save ends. If another turn arrives
    // meanwhile, the lists differ and the chat stays. For a private profile the callback runs
    // before saveChat() returns.
    Uuid id = savedChatID.get();
    std::vector<ChatTurn> turns = session.turns.get();
    saveChat([weak = lifetime_.weak(), id, turns = std::move(turns), failed](bool kept) {
        SideChatState* self = Lifetime<SideChatState>::get(weak);
        if (!kept) {
            if (failed)
                failed(self && self->error.get() ? *self->error.get() : std::string(saveFailedPrefix));
            return;
        }
        // A conversation that went on while it was written is the user's again: it stays.
        if (self && self->savedChatID.get() == id && self->session.turns.get() == turns) self->startNewChat();
    });
}

void SideChatState::scheduleSaveAfterChange() {
    MainQueue& queue = tab_->mainQueue();
    // Each change restarts the wait: changes at 0, 300 and 500 ms lead to one save at 1100 ms.
    if (pendingSave_) queue.cancel(*pendingSave_);
    pendingSave_ = queue.postAfter(saveDelay, lifetime_.guard([](SideChatState& self) {
        // This task has run, so its id is forgotten before saving; otherwise the next change or
        // the destructor would cancel a task that is over.
        self.pendingSave_.reset();
        self.saveChat();
    }));
}

void SideChatState::providerDisconnected(AIProvider provider) {
    if (session.currentProvider() != provider) return;
    // As in stop(), the new generation drops pending reads, and capturing is cleared by hand
    // because their finish() no longer counts.
    generation = Uuid::make();
    capturing = false;
    files.cancel();
    summaryPending = false;
    setCloudSharingAllowed(false);
    std::string message = std::string(ChatSession::providerLabel(provider)) +
                          " disconnected. reconnect in intelligence settings to send again.";
    disconnectError = message;
    disconnectedProvider = provider;
    error = message;
    // Comes after the notice is set, so a save failure replaces it in `error`, while
    // disconnectError still remembers the notice.
    saveChat();
}

void SideChatState::providerReconnected(AIProvider provider) {
    if (session.currentProvider() != provider) return;
    // Only the notice itself is removed; an error that has replaced it since stays visible.
    if (error.get() == disconnectError) error = std::nullopt;
    disconnectError.reset();
    disconnectedProvider.reset();
}

void SideChatState::dropOtherProvidersNotice() {
    if (!disconnectError || disconnectedProvider == session.currentProvider()) return;
    if (error.get() == disconnectError) error = std::nullopt;
    disconnectError.reset();
    disconnectedProvider.reset();
}

void SideChatState::pageChanged() {
    preview = std::nullopt;
    clearSelection();
}

// ---- questions ----

bool SideChatState::hasEarlierAttachments() const {
    // Material in earlier turns counts as shared too, so a plain question in a chat that once
    // included a page still needs consent.
    for (const ChatTurn& turn : session.turns.get())
        if (turn.context || turn.capture || !turn.attachedPages.empty() || !turn.images.empty() ||
            (turn.documents && !turn.documents->empty()))
            return true;
    return false;
}

bool SideChatState::needsCloudConsent() const {
    // The values follow the field order of SideChatConsentFacts. Tabs are judged by their stored
    // ids, not by attachedTabs(), so the id of a closed tab still counts. The mirl:: is needed
    // because this member hides the free function.
    return mirl::needsCloudConsent({summaryPending.get(), includePage.get(), !attachedTabIDs->empty(),
                                    !images->empty(), !documents->empty(), hasEarlierAttachments(),
                                    session.currentProvider(), cloudSharingAllowed(),
                                    permittedCloudProvider_});
}

bool SideChatState::canSend() const {
    const ChatSessionSettings& settings = session.settings();
    return canSendSideChat({busy(), settings.providerReady(session.currentProvider(), std::nullopt),
                            needsCloudConsent(), summaryPending.get(), session.draft.get(), !images->empty(),
                            settings.currentModelAcceptsImages()});
}

std::vector<Uuid> SideChatState::attachedTabs() const {
    if (!tab_->alive() || !tab_->hasWindow()) return {};
    return tab_->attachedTabs(attachedTabIDs.get());
}

void SideChatState::submit(bool sending) {
    // A running answer is not tested here; session.send() refuses in that case and handOff()
    // restores the draft.
    if (capturing.get() || importingFiles.get() || !tab_->alive() || !tab_->hasWindow()) return;
    if (lockedOut()) return;
    error = std::nullopt;
    auto submission = std::make_shared<Submission>();
    submission->isSummary = summaryPending.get();
    submission->question = submission->isSummary ? summaryQuestion : session.draft.get();
    submission->includePage = submission->isSummary || includePage.get();
    if (!submission->isSummary) {
        submission->attachedTabs = attachedTabs();
        submission->images = images.get();
        submission->documents = documents.get();
    }
    submission->sending = sending;
    submission->provider = session.currentProvider();
    submission->model = session.chosenModelID();
    // handOff() works out the model by the same two steps, so the later comparison sets like
    // against like.
    if (!submission->model) submission->model = session.settings().accountModelID(submission->provider);
    submission->account = session.settings().currentAccountID();
    if (submission->includePage) submission->captureTarget = tab_->captureTarget();
    // Leaves before the generation and capturing change, so a refusal for lack of consent disturbs
    // nothing. A read for the preview alone passes, since it sends nothing.
    if (sending && needsCloudConsent()) return;
    // From here on this run owns the state, and results of any earlier one are stale.
    submission->generation = generation = Uuid::make();
    capturing = true;
    // The selection counts only while the tab still shows the page it was read from.
    if (!submission->isSummary && selectionNavigation == tab_->navigationID() && selectionURL == tab_->url())
        submission->selectionText = selection.get();
    runSubmission(std::move(submission));
}

// The callbacks share the submission and keep it alive between reads. A summary passes no question
// to the reader.
void SideChatState::runSubmission(std::shared_ptr<Submission> submission) {
    if (!submission->includePage) return readAttachedTabs(lifetime_.weak(), std::move(submission), 0);
    std::optional<std::string> question;
    if (!submission->isSummary) question = submission->question;
    std::optional<std::string> selectionText = submission->selectionText;
    tab_->readPage(std::nullopt, selectionText, question,
                   [weak = lifetime_.weak(), submission](const ChatReply<TabChatContext>& reply) {
                       SideChatState* self = Lifetime<SideChatState>::get(weak);
                       if (!self) return;
                       if (!reply.succeeded()) return self->endSubmission(*submission, reply.error());
                       submission->context = reply.value();
                       readAttachedTabs(weak, submission, 0);
                   });
}

// The attached tabs are read one after another, in their order; then the question goes.
void SideChatState::readAttachedTabs(std::weak_ptr<SideChatState*> weak,
                                     std::shared_ptr<Submission> submission, std::size_t index) {
    // Static with a weak pointer, because the chat may be gone when a read answers; the chain then
    // simply ends.
    SideChatState* self = Lifetime<SideChatState>::get(weak);
    if (!self) return;
    // With two tabs the calls come with index 0, 1 and 2, and 2 equals the size, so the run ends
    // without a failure. The first tab that fails ends it at once, and nothing is sent with part
    // of the pages.
    if (index == submission->attachedTabs.size()) return self->endSubmission(*submission, nullptr);
    std::optional<std::string> question;
    if (!submission->isSummary) question = submission->question;
    Uuid tabID = submission->attachedTabs[index];
    self->tab_->readPage(tabID, std::nullopt, question,
                         [weak, submission, index](const ChatReply<TabChatContext>& reply) {
                             SideChatState* self = Lifetime<SideChatState>::get(weak);
                             if (!self) return;
                             if (!reply.succeeded()) return self->endSubmission(*submission, reply.error());
                             submission->attachedPages.push_back(reply.value());
                             readAttachedTabs(weak, submission, index + 1);
                         });
}

void SideChatState::endSubmission(Submission& submission, std::exception_ptr failure) {
    // A stale run changes neither preview nor error, and its finish() below does nothing.
    bool current = submission.generation == generation;
    if (!failure && current && tab_->alive()) {
        preview = submission.context;
        if (submission.sending) {
            try {
                // A throw from here joins the read failures, so both reach `error` by the same
                // path below. ChatCancelled ends quietly, without a message.
                handOff(submission);
            } catch (...) {
                failure = std::current_exception();
            }
        }
    }
    if (failure && current) {
        try {
            std::rethrow_exception(failure);
        } catch (const ChatCancelled&) {
        } catch (const std::exception& error) {
            // The caught exception hides the member of the same name, hence this->.
            this->error = std::string(error.what());
        }
    }
    // Comes last, so capturing still blocks another submit() while the question is handed over.
    finish(submission.generation, BusyFlag::capturing);
}

void SideChatState::handOff(Submission& submission) {
    const ChatSessionSettings& settings = session.settings();
    std::optional<std::string> model = session.chosenModelID();
    if (!model) model = settings.accountModelID(session.currentProvider());
    const BrowserPreferences* preferences = tab_->hasWindow() ? tab_->preferences() : nullptr;
    // Reading took time, so what the user agreed to at the start is compared with the settings
    // now. The account counts only for chatgpt, and the page switch is ignored for a summary,
    // which includes the page anyway.
    bool unchanged =
        session.currentProvider() == submission.provider && model == submission.model &&
        (submission.provider != AIProvider::chatgpt || settings.currentAccountID() == submission.account) &&
        (submission.isSummary || includePage.get() == submission.includePage) &&
        settings.providerReady(session.currentProvider(), std::nullopt) && !needsCloudConsent() &&
        (!preferences || preferences->effectiveAiFeaturesEnabled());
    if (!unchanged) throw ChatGPTFailure::message(settingsChangedMessage);

    // The options carry no question, so it goes through the session's draft, and the user's own
    // text is set aside meanwhile.
    std::string kept = session.draft.get();
    session.draft = submission.question;
    ChatSendOptions options;
    options.context = submission.context;
    options.captureTarget = submission.captureTarget;
    options.attachedPages = submission.attachedPages;
    options.images = submission.images;
    options.documents = submission.documents;
    options.isSummary = submission.isSummary;
    // Only a question that was taken empties what went with it; a refused one keeps it all.
    if (!session.send(options)) {
        session.draft = kept;
        throw ChatGPTFailure::message(notSentMessage);
    }
    // Cleared only after a successful send, so a refused summary stays pending and can be sent
    // again without a draft.
    summaryPending = false;
    if (submission.isSummary) {
        session.draft = kept;
    } else {
        // Files go with one question; attachedTabIDs is left alone, so attached tabs go with the
        // following ones too.
        images = std::vector<ChatImageAttachment>{};
        documents = std::vector<ChatDocumentAttachment>{};
    }
}

void SideChatState::finish(const Uuid& generation, BusyFlag flag) {
    // An older run must not clear the flag a newer one has set.
    if (generation != this->generation) return;
    if (flag == BusyFlag::capturing)
        capturing = false;
    else
        importingFiles = false;
}

void SideChatState::allowCloudSharing() {
    setCloudSharingAllowed(true);
    // A summary held back for lack of consent goes now; an ordinary question waits for the user to
    // send it.
    if (summaryPending.get() && canSend()) submit(true);
}

void SideChatState::resetProvider() {
    if (busy()) return;
    setCloudSharingAllowed(false);
    session.clearOverrides();
    dropOtherProvidersNotice();
}

void SideChatState::selectProvider(AIProvider provider) {
    if (busy()) return;
    const BrowserPreferences* preferences = tab_->hasWindow() ? tab_->preferences() : nullptr;
    // If the preference already names this provider the consent is left as it is;
    // needsCloudConsent() still compares its provider with the session's.
    if (!preferences || preferences->aiProvider != provider) {
        setCloudSharingAllowed(false);
        if (preferences) {
            BrowserPreferences changed = *preferences;
            changed.sideChatModelID.reset();
            tab_->setPreferences(changed);
            // Read again so that the second write builds on what the first one stored. The model
            // is cleared first, as it was chosen under the previous provider.
            changed = *tab_->preferences();
            changed.aiProvider = provider;
            tab_->setPreferences(changed);
            tab_->scheduleSave();
        }
    }
    if (session.searching.get()) return;
    session.objectWillChange.emit();
    session.hasAccountOverride = false;
    session.accountOverride.reset();
    session.modelOverride.reset();
    session.providerOverride = provider;
    dropOtherProvidersNotice();
}

void SideChatState::captureSelection(std::function<void()> done) {
    if (!tab_->alive()) {
        if (done) done();
        return;
    }
    // Address and navigation are fixed before the read; if either differs when the text arrives,
    // it belongs to another page and is dropped. Both are stored with the text so that submit()
    // can test them again.
    Uuid navigation = tab_->navigationID();
    std::optional<std::string> url = tab_->url();
    tab_->readSelection([weak = lifetime_.weak(), navigation, url, done](std::optional<std::string> text) {
        if (SideChatState* self = Lifetime<SideChatState>::get(weak)) {
            SideChatTab& tab = *self->tab_;
            if (tab.alive() && tab.navigationID() == navigation && tab.url() == url) {
                self->selection = std::move(text);
                self->selectionNavigation = navigation;
                self->selectionURL = url;
            }
        }
        // Runs even when the chat has gone or the text was dropped, so the caller is not left
        // waiting.
        if (done) done();
    });
}

void SideChatState::clearSelection() {
    selection = std::nullopt;
    selectionNavigation.reset();
    selectionURL.reset();
}

// ---- material ----

void SideChatState::requestSummary() {
    if (busy() || !tab_->alive() || !tab_->hasWindow() || !tab_->showsWebPage() || !tab_->url()) return;
    const BrowserPreferences* preferences = tab_->preferences();
    if (!preferences || !preferences->effectiveAiFeaturesEnabled() || lockedOut()) return;
    // The conversation is replaced below, so it has to be handed to the saved chats first; if that
    // fails it stays as it is.
    if (!saveChat()) return;
    std::string kept = session.draft.get();
    // Only the session restarts, not the whole state: files, attached tabs and the draft remain
    // for the next ordinary question.
    session.startNewChat();
    session.draft = kept;
    savedChatID = Uuid::make();
    preview = std::nullopt;
    error = std::nullopt;
    setCloudSharingAllowed(false);
    // No model answers on this computer, so a summary without a chosen provider goes to ChatGPT.
    preferences = tab_->preferences();
    AIProvider provider = preferences->summaryProvider.value_or(AIProvider::chatgpt);
    std::optional<std::string> model = preferences->summaryModelID;
    if (!model && provider == AIProvider::chatgpt) model = chatGPTDefaultModelPlaceholder;
    if (!session.searching.get()) {
        session.objectWillChange.emit();
        // Set even when summaryAccountID is none, unlike selectProvider(), which clears both the
        // flag and the account.
        session.hasAccountOverride = true;
        session.accountOverride = preferences->summaryAccountID;
        session.modelOverride = model;
        session.providerOverride = provider;
    }
    summaryPending = true;
    // Consent was withdrawn above, so with chatgpt canSend() is false here and the summary stays
    // pending until allowCloudSharing() submits it.
    if (canSend()) submit(true);
}

bool SideChatState::addDroppedFiles(const std::vector<std::string>& urls, const FileLoad& load) {
    if (busy()) return false;
    files.drop(urls, load, session.settings().currentModelAcceptsImages());
    // True means the files were taken for loading, not that they loaded; failures show up in
    // `error`.
    return true;
}

void SideChatState::importFiles(std::vector<std::string> urls, const FileLoad& load) {
    if (busy()) return;
    files.import(std::move(urls), load, session.settings().currentModelAcceptsImages());
}

void SideChatState::openSavedChat(const Uuid& id, std::vector<ChatTurn> turns) {
    if (!saveChat()) return;
    startNewChat();
    // Must follow startNewChat(), which sets a fresh id. Later saves then update the opened chat
    // instead of adding a second one.
    savedChatID = id;
    session.restore(std::move(turns));
    // The current page need not belong to the reopened chat, so it goes along only once switched
    // on again.
    includePage = false;
}

}  // namespace mirl
