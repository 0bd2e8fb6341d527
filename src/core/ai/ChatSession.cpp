/*
 * Keeps a chat as a tree of turns and runs one answer at a time. nodes_ holds the turns, children_
 * lists the versions under each parent, selectedBranch_ records which version is chosen, and turns
 * is a copy of the path those choices make visible. send, submitEdit and retry put a turn in place
 * and then call run, which gives the answer a fresh generation_ and hands it to the runner. Work
 * that reports back later is checked against that generation, so a stopped or replaced answer
 * cannot change the session. Approvals park a callback until a decide method or endApprovals
 * resumes it.
 */
#include "core/ai/ChatSession.h"

#include <set>

#include "core/base/Text.h"
#include "core/base/UnicodeText.h"

namespace mirl {

namespace {

// On this system no on-device model is ever available, so automatic means ChatGPT.
constexpr AIProvider automaticProvider = AIProvider::chatgpt;

// The callers trim first, which is what makes the empty test catch questions of white space alone.
// The limit is in bytes.
bool questionFits(std::string_view question) {
    return !question.empty() && question.size() <= ChatQuestionLimits::questionBytes;
}

}  // namespace

// Checks the limits on single files as it goes and the totals after each loop. Images and
// documents share one count, and their source sizes share one total, while attached pages are
// limited just by number.
bool attachmentsFit(const std::vector<TabChatContext>& attachedPages, const std::vector<ChatImageAttachment>& images,
                    const std::vector<ChatDocumentAttachment>& documents, bool modelAcceptsImages) {
    using Limits = ChatQuestionLimits;
    if (attachedPages.size() > Limits::attachedPages) return false;
    if (images.size() + documents.size() > Limits::attachments) return false;
    std::size_t allCharacters = 0;
    std::int64_t sourceBytes = 0;
    for (const auto& document : documents) {
        if (document.fileBytes > Limits::documentFileBytes) return false;
        // Document text is limited in characters, unlike questions and images, which are limited
        // in bytes.
        std::size_t characters = characterCount(document.text);
        if (characters > Limits::documentCharacters) return false;
        allCharacters += characters;
        sourceBytes += document.fileBytes;
    }
    if (allCharacters > Limits::allDocumentCharacters) return false;
    std::size_t imageBytes = 0;
    for (const auto& image : images) {
        // The JPEG's own size stands in when the source size is unknown. A 5,000,000-byte file
        // turned into a 300,000-byte JPEG adds 5,000,000 here and 300,000 to imageBytes; without
        // the source size it adds 300,000 to both.
        sourceBytes += image.sourceByteCount ? *image.sourceByteCount : static_cast<std::int64_t>(image.jpeg.value.size());
        if (image.jpeg.value.size() > Limits::imageBytes) return false;
        imageBytes += image.jpeg.value.size();
    }
    if (sourceBytes > Limits::allSourceBytes) return false;
    if (imageBytes > Limits::allImageBytes) return false;
    // A model that takes no images matters just when there are some.
    return images.empty() || modelAcceptsImages;
}

ChatSession::ChatSession(ChatSessionSettings settings, ChatAnswerRunner runner)
    : settings_(std::move(settings)), runner_(std::move(runner)) {}

ChatSession::~ChatSession() {
    // Ended first, so a capture wait resumed by endApprovals below finds no session and reports
    // the request as abandoned instead of writing to a turn.
    lifetime_.end();
    if (auto cancel = std::move(cancelAnswer_)) cancel();
    // Waiting work ends too; it finds the session gone.
    endApprovals();
}

// ---- the tree ----

void ChatSession::rebuildTurns() {
    // Starts at the empty key, which lists the versions of the first question, and follows one
    // chosen child per level. If the first question has versions A and A2, A2 is chosen and a
    // follow-up B hangs under A, the visible path is A2 alone; choosing A again brings B back.
    std::vector<ChatTurn> visible;
    std::set<Uuid> visited;
    std::optional<Uuid> key;
    for (;;) {
        auto list = children_.find(key);
        if (list == children_.end() || list->second.empty()) break;
        auto selected = selectedBranch_.find(key);
        // Without a recorded choice the oldest version is taken.
        Uuid next = selected != selectedBranch_.end() ? selected->second : list->second.front();
        auto node = nodes_.find(next);
        // A node met twice would walk a loop for ever.
        if (node == nodes_.end() || !visited.insert(next).second) break;
        // This is a copy, so a later change to a node does not show by itself. updateTurn keeps
        // the two in step.
        visible.push_back(node->second.turn);
        key = next;
    }
    turns = std::move(visible);
}

// Adds the turn as the newest version under its parent and selects it, which hides its siblings
// and whatever follows them. The id must not be in the tree yet: a repeated one would replace the
// node and be listed twice.
void ChatSession::insert(ChatTurn turn, const std::optional<Uuid>& parent) {
    Uuid id = turn.id;
    nodes_[id] = Node{std::move(turn), parent};
    children_[parent].push_back(id);
    selectedBranch_[parent] = id;
    rebuildTurns();
}

// Gives the index from 0 and the number of versions, the pair chatVersionLabel formats. An unknown
// turn counts as the single version, {0, 1}.
std::pair<std::size_t, std::size_t> ChatSession::versionPosition(const Uuid& turnID) const {
    auto node = nodes_.find(turnID);
    if (node == nodes_.end()) return {0, 1};
    auto list = children_.find(node->second.parent);
    if (list == children_.end()) return {0, 1};
    for (std::size_t i = 0; i < list->second.size(); ++i)
        if (list->second[i] == turnID) return {i, list->second.size()};
    return {0, 1};
}

void ChatSession::selectVersion(const Uuid& turnID, int offset) {
    // Switching branches during an answer could take the active turn out of view, and stop marks
    // that turn as unfinished just while it is visible.
    if (searching.get()) return;
    auto node = nodes_.find(turnID);
    if (node == nodes_.end()) return;
    auto list = children_.find(node->second.parent);
    if (list == children_.end()) return;
    const auto& siblings = list->second;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i] != turnID) continue;
        // Signed arithmetic, so that offset -1 from the first version gives -1 and is refused
        // instead of wrapping round to a huge index.
        auto target = static_cast<long long>(i) + offset;
        if (target < 0 || target >= static_cast<long long>(siblings.size())) return;
        // Choices recorded further down the tree are left alone, so coming back to a version shows
        // the same follow-ups as before.
        selectedBranch_[node->second.parent] = siblings[static_cast<std::size_t>(target)];
        rebuildTurns();
        return;
    }
}

bool ChatSession::isVisible(const Uuid& turnID) const {
    for (const auto& turn : turns.get())
        if (turn.id == turnID) return true;
    return false;
}

bool ChatSession::canEdit(const Uuid& turnID) const {
    if (searching.get() || !nodes_.contains(turnID) || !isVisible(turnID)) return false;
    const ChatTurn& turn = nodes_.at(turnID).turn;
    // Asks about the provider and account stored in the turn, not the ones chosen now, because the
    // edited version will run with the stored ones.
    return settings_.enabled() && settings_.providerReady(turn.provider, turn.accountID);
}

// The edit becomes a new version beside the old turn, which keeps its answer and follow-ups.
// Attachments, model and context are carried over, while the old text, citations and error are
// not.
void ChatSession::submitEdit(const Uuid& turnID, const std::string& query) {
    std::string trimmed(trimmedWhitespaceAndNewlines(query));
    if (!canEdit(turnID) || !questionFits(trimmed)) return;
    const Node& edited = nodes_.at(turnID);
    ChatTurn turn(Uuid::make(), trimmed);
    const ChatTurn& old = edited.turn;
    turn.accountID = old.accountID;
    turn.provider = old.provider;
    turn.isSummary = old.isSummary;
    turn.attachedPages = old.attachedPages;
    turn.images = old.images;
    turn.documents = old.documents;
    turn.reasoningEffort = old.reasoningEffort;
    turn.context = old.context;
    turn.webQuery = old.webQuery;
    turn.modelID = old.modelID;
    turn.modelName = old.modelName;
    turn.captureTarget = old.captureTarget;
    turn.capture = old.capture;
    std::optional<Uuid> parent = edited.parent;
    // The turn has to be in the visible path before run, which selects the history from that path.
    insert(turn, parent);
    run(turn);
}

// Changes the node first and then copies it over the visible entry. A turn on a hidden branch is
// updated in the tree alone, and an unknown id, such as one from a chat since cleared, is ignored.
void ChatSession::updateTurn(const Uuid& turnID, const std::function<void(ChatTurn&)>& change) {
    auto node = nodes_.find(turnID);
    if (node == nodes_.end()) return;
    change(node->second.turn);
    const auto& shown = turns.get();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].id != turnID) continue;
        turns.modify([&](std::vector<ChatTurn>& list) { list[i] = node->second.turn; });
        return;
    }
}

// ---- chats ----

void ChatSession::startNewChat() {
    archiveID = Uuid::make();
    // Must come before the clearing: stop finds the active turn in turns and then looks it up with
    // nodes_.at, which would throw if the nodes were already gone.
    stop(stoppedMessage);
    nodes_.clear();
    children_.clear();
    selectedBranch_.clear();
    turns = std::vector<ChatTurn>{};
    draft = "";
    providerOverride = std::nullopt;
    modelOverride.reset();
    accountOverride.reset();
    hasAccountOverride = false;
    // Permissions last for one chat, so an "allow all" given earlier is asked for again in the
    // next one.
    allowedTools.clear();
    deniedTools.clear();
    toolSources.clear();
    unavailableCaptureModels.clear();
    allowsAllPageReads = false;
    allowsAllCaptures = false;
}

// The saved list is flat, so it is rebuilt as a single chain with each turn under the one before
// it. Starting a new chat first ends a running answer and empties the tree.
void ChatSession::restore(std::vector<ChatTurn> saved) {
    startNewChat();
    for (auto& turn : saved) {
        // A screenshot already taken stays in the turn. Dropping the target means that a retry,
        // which copies it, has none to work with.
        turn.captureTarget.reset();
        // A turn saved in the middle of an answer gets an error, since canRetry accepts just turns
        // that have one.
        if (!turn.complete && !turn.error) turn.error = interruptedMessage;
        // A chat written elsewhere may repeat an id: the turn stays, under an id of its own.
        if (nodes_.contains(turn.id)) turn.id = Uuid::make();
        std::optional<Uuid> parent;
        // insert has rebuilt turns by now, so its last entry is the turn restored in the previous
        // step.
        if (!turns.get().empty()) parent = turns.get().back().id;
        insert(std::move(turn), parent);
    }
}

void ChatSession::clearOverrides() {
    if (searching.get()) return;
    // Emitted by hand because the model and account overrides are plain optionals, unlike
    // providerOverride, which is read through get().
    objectWillChange.emit();
    providerOverride = std::nullopt;
    modelOverride.reset();
    accountOverride.reset();
    hasAccountOverride = false;
}

// ---- choices ----

AIProvider ChatSession::currentProvider() const {
    // While an answer runs, its own turn decides, so changing the choice meanwhile does not alter
    // the provider reported. After that come the override, the settings and finally the automatic
    // provider.
    if (searching.get() && activeTurnID.get()) {
        auto node = nodes_.find(*activeTurnID.get());
        if (node != nodes_.end()) return node->second.turn.provider;
    }
    if (providerOverride.get()) return *providerOverride.get();
    if (auto selected = settings_.selectedProvider()) return *selected;
    return automaticProvider;
}

std::optional<std::string> ChatSession::chosenModelID() const {
    if (modelOverride) return modelOverride;
    // The model in the settings belongs to the provider in the settings. If that is Claude and the
    // override says ChatGPT, its model id would be wrong there, so nothing is returned and send
    // falls back to the account's model.
    if (providerOverride.get()) {
        auto owners = settings_.selectedProvider();
        if (*providerOverride.get() != (owners ? *owners : automaticProvider)) return std::nullopt;
    }
    return settings_.selectedModelID();
}

const char* ChatSession::providerLabel(AIProvider provider) {
    switch (provider) {
        case AIProvider::chatgpt: return "ChatGPT";
        case AIProvider::claude: return "Claude";
        case AIProvider::onDevice: return "on-device model";
        case AIProvider::privateCloud: return "private cloud model";
    }
    return "ChatGPT";
}

void ChatSession::providerDisconnected(AIProvider provider) {
    // Worked out before stop, which clears activeTurnID.
    std::optional<AIProvider> answering;
    if (auto active = activeTurnID.get()) {
        auto node = nodes_.find(*active);
        if (node != nodes_.end()) answering = node->second.turn.provider;
    }
    if (answering == provider)
        stop(std::string(providerLabel(provider)) + " disconnected. reconnect in intelligence settings, then retry this answer.");
    // Standing permissions are withdrawn when the lost provider was answering or is the one now
    // chosen. If stop ran above, currentProvider already reads the choice and no longer the turn.
    if (provider == currentProvider() || answering == provider) {
        allowedTools.clear();
        allowsAllPageReads = false;
        allowsAllCaptures = false;
    }
    objectWillChange.emit();
}

// ---- answers ----

bool ChatSession::send(const ChatSendOptions& options) {
    std::string question(trimmedWhitespaceAndNewlines(draft.get()));
    if (question.empty() || searching.get()) return false;
    AIProvider provider = currentProvider();
    if (!settings_.enabled() || !settings_.providerReady(provider, std::nullopt)) return false;
    if (!questionFits(question)) return false;
    // Images pass just with ChatGPT and a current model that accepts them; other providers still
    // take documents and pages.
    if (!attachmentsFit(options.attachedPages, options.images, options.documents,
                        provider == AIProvider::chatgpt && settings_.currentModelAcceptsImages()))
        return false;
    // Cleared after the last check that can refuse, so a question that was not sent stays in the
    // composer.
    draft = "";

    ChatTurn turn(Uuid::make(), question);
    turn.provider = provider;
    // Recorded in the turn so that a later edit or retry asks for the same account, even if
    // another one is current by then.
    if (provider == AIProvider::chatgpt) turn.accountID = settings_.currentAccountID();
    if (options.isSummary) turn.isSummary = true;
    turn.context = options.context;
    turn.webQuery = options.webQuery;
    turn.captureTarget = options.captureTarget;
    turn.attachedPages = options.attachedPages;
    turn.images = options.images;
    if (!options.documents.empty()) turn.documents = options.documents;
    // The user's chosen effort comes before the account's. "model-default" is not stored: the
    // field then stays unset, as it does for summaries and other providers.
    if (provider == AIProvider::chatgpt && !options.isSummary) {
        auto effort = settings_.selectedReasoningEffort();
        if (!effort) effort = settings_.accountReasoningEffort();
        if (effort != "model-default") turn.reasoningEffort = effort;
    }
    turn.modelID = chosenModelID();
    if (!turn.modelID) turn.modelID = settings_.accountModelID(provider);

    std::optional<Uuid> parent;
    // The new question hangs under the last visible turn, so it continues the branch on screen.
    if (!turns.get().empty()) parent = turns.get().back().id;
    insert(turn, parent);
    run(turn);
    return true;
}

void ChatSession::startQuestion(const std::string& question, std::optional<AIProvider> provider) {
    // Comes first because it clears the draft and the provider override, both set below.
    startNewChat();
    providerOverride = provider;
    draft = std::string(trimmedWhitespaceAndNewlines(question));
    questionStarted.emit(draft.get());
    // If the provider is not ready the question stays in the draft, where it can be sent later.
    // questionStarted has been emitted either way.
    if (settings_.enabled() && settings_.providerReady(currentProvider(), std::nullopt)) send();
}

// Expects the turn to be in the visible path already and no other answer to be running. Refusals
// are forgotten here, so they last for one answer, while allowances carry on through the chat.
void ChatSession::run(const ChatTurn& turn) {
    activeAccountID = turn.accountID;
    searching = true;
    activeTurnID = turn.id;
    // From here on, callbacks that carry an earlier generation fail isCurrent and are dropped.
    generation_ = Uuid::make();
    toolSources.clear();
    deniedTools.clear();
    ChatHistory history = selectHistory(turns.get(), turn.id);
    ChatAnswerStart start{generation_, turn, std::move(history.earlierTurns), std::move(history.messages)};
    if (!runner_) {
        // Nothing can answer: the question stays with its turn, marked unfinished.
        stop(interruptedMessage);
        return;
    }
    cancelAnswer_ = runner_(*this, start);
}

void ChatSession::finishAnswer(const Uuid& answerGeneration) {
    // A replaced answer that finishes late must not clear the state of the one now running.
    if (!isCurrent(answerGeneration)) return;
    cancelAnswer_ = nullptr;
    activeAccountID.reset();
    activeTurnID = std::nullopt;
    searching = false;
}

bool ChatSession::canRetry(const Uuid& turnID) const {
    // The turn also needs an error, so one that was answered without failing cannot be run again
    // this way.
    if (searching.get() || !isVisible(turnID)) return false;
    auto node = nodes_.find(turnID);
    if (node == nodes_.end() || !node->second.turn.error) return false;
    const ChatTurn& turn = node->second.turn;
    return settings_.enabled() && settings_.providerReady(turn.provider, turn.accountID);
}

// Runs the failed turn again in its place, under the same id, so no new version appears. Partial
// text and citations are kept; fields not copied, the error among them, return to a new turn's
// defaults.
void ChatSession::retry(const Uuid& turnID) {
    if (!canRetry(turnID)) return;
    const ChatTurn& failed = nodes_.at(turnID).turn;
    // Built as a separate turn because failed refers to the very node that updateTurn is about to
    // overwrite.
    ChatTurn fresh(failed.id, failed.query);
    fresh.text = failed.text;
    fresh.citations = failed.citations;
    fresh.accountID = failed.accountID;
    fresh.provider = failed.provider;
    fresh.isSummary = failed.isSummary;
    fresh.attachedPages = failed.attachedPages;
    fresh.images = failed.images;
    fresh.documents = failed.documents;
    fresh.reasoningEffort = failed.reasoningEffort;
    fresh.context = failed.context;
    fresh.webQuery = failed.webQuery;
    fresh.modelID = failed.modelID;
    fresh.modelName = failed.modelName;
    fresh.captureTarget = failed.captureTarget;
    fresh.capture = failed.capture;
    updateTurn(turnID, [&fresh](ChatTurn& turn) { turn = fresh; });
    run(fresh);
}

void ChatSession::stop(const std::string& message) {
    // Replaced before anything is cancelled, so whatever the cancel call or the resumed approvals
    // report back at once already counts as out of date.
    generation_ = Uuid::make();
    if (auto cancel = std::move(cancelAnswer_)) cancel();
    // A moved-from std::function has no guaranteed state, so it is emptied explicitly.
    cancelAnswer_ = nullptr;
    endApprovals();
    searching = false;
    if (auto active = activeTurnID.get(); active && isVisible(*active)) {
        const ChatTurn& turn = nodes_.at(*active).turn;
        // A turn that has finished or already has an error keeps its state; the message goes just
        // to one cut short.
        if (!turn.complete && !turn.error) updateTurn(*active, [&message](ChatTurn& t) { t.error = message; });
    }
    activeTurnID = std::nullopt;
    activeAccountID.reset();
}

// ---- approvals ----

namespace {

// Takes the wait out of its field before resuming it, so it is resumed exactly once.
void resume(std::function<void(bool)>& wait, bool value) {
    // An empty wait is skipped, so callers can resume without testing whether a question was open.
    if (auto pending = std::move(wait)) {
        wait = nullptr;
        pending(value);
    }
}

}  // namespace

// Refuses whatever is still waiting. Each field and its request are cleared before the callback
// runs, so the callback finds that question closed.
void ChatSession::endApprovals() {
    auto tool = std::move(toolContinuation_);
    toolContinuation_ = nullptr;
    toolRequest = std::nullopt;
    resume(tool, false);
    auto pageRead = std::move(pageReadContinuation_);
    pageReadContinuation_ = nullptr;
    pageReadRequest = std::nullopt;
    resume(pageRead, false);
    auto capture = std::move(captureContinuation_);
    captureContinuation_ = nullptr;
    pageCaptureRequest = std::nullopt;
    resume(capture, false);
}

void ChatSession::approveTool(const std::string& kind, const std::string& value, const Uuid& turnID,
                              std::function<void(bool)> done) {
    // Refusal is tested before permission: a kind can be in both sets, and then the refusal holds
    // for the rest of this answer.
    if (deniedTools.contains(kind)) return done(false);
    if (allowedTools.contains(kind)) return done(true);
    // The phase changes and the sound plays just when the user really has to be asked.
    updateTurn(turnID, [](ChatTurn& turn) { turn.phase = AnswerPhase::awaitingPermission; });
    settings_.alertSound();
    // A second request never leaves the first one waiting.
    resume(toolContinuation_, false);
    toolContinuation_ = std::move(done);
    toolRequest = ChatToolRequest{Uuid::make(), kind, value};
}

void ChatSession::approvePageRead(std::vector<WebSearchResult> sources, std::function<void(bool)> done) {
    // A standing permission answers at once. Otherwise an older open question is refused before
    // the new one takes its place, as in approveTool.
    if (allowsAllPageReads.get()) return done(true);
    resume(pageReadContinuation_, false);
    pageReadContinuation_ = std::move(done);
    pageReadRequest = PageReadRequest{Uuid::make(), std::move(sources)};
}

// Takes the screenshot first and asks afterwards, so the user sees what would be shared. done gets
// the capture when it is shared, none with false when the answer should go on from text, and none
// with true when the request was abandoned.
void ChatSession::requestCapture(const TabChatTarget& target, const std::string& reason, const Uuid& turnID,
                                 const Uuid& answerGeneration, std::function<void(const ChatCaptureAnswer&)> done) {
    if (!settings_.capturePage) return done({});
    updateTurn(turnID, [](ChatTurn& turn) {
        turn.phase = AnswerPhase::reading;
        turn.complete = false;
    });
    // The capture may finish after the session is destroyed, so the callback holds a weak handle
    // and copies of the other values, not this.
    auto weak = lifetime_.weak();
    settings_.capturePage(target, [weak, target, reason, turnID, answerGeneration,
                                   done = std::move(done)](const ChatCaptureOutcome& outcome) {
        ChatSession* self = Lifetime<ChatSession>::get(weak);
        if (!self || outcome.cancelled) return done({std::nullopt, true});
        if (!outcome.capture) {
            if (!self->isCurrent(answerGeneration)) return done({std::nullopt, true});
            self->updateTurn(turnID, [](ChatTurn& turn) {
                turn.captureStatus = "screenshot unavailable · continuing from text";
                turn.phase = AnswerPhase::writing;
            });
            return done({});
        }
        const TabChatCapture& capture = *outcome.capture;
        // A screenshot of another page, one too big, or one for a superseded answer is never shared.
        constexpr std::size_t largestScreenshot = 2'000'000;
        // The targets are compared by tab, profile, navigation and url, so a page that has moved
        // on since the request no longer matches. These tests come before the standing permission
        // below, which therefore cannot bypass them.
        if (!self->isCurrent(answerGeneration) || capture.target != target || capture.jpeg.value.size() > largestScreenshot)
            return done({std::nullopt, true});
        if (self->allowsAllCaptures.get()) {
            self->recordCapture(turnID, capture);
            return done({capture, false});
        }
        self->updateTurn(turnID, [](ChatTurn& turn) { turn.phase = AnswerPhase::awaitingPermission; });
        resume(self->captureContinuation_, false);
        self->captureContinuation_ = [weak, capture, turnID, answerGeneration, done](bool shared) {
            ChatSession* session = Lifetime<ChatSession>::get(weak);
            // Tested again because the user may decide much later. stop changes the generation
            // before resuming with false, so a stopped answer is reported as abandoned and not
            // recorded as a refusal.
            if (!session || !session->isCurrent(answerGeneration)) return done({std::nullopt, true});
            session->recordCapture(turnID, shared ? std::optional<TabChatCapture>(capture) : std::nullopt);
            done({shared ? std::optional<TabChatCapture>(capture) : std::nullopt, false});
        };
        self->pageCaptureRequest = PageCaptureRequest{Uuid::make(), capture, reason};
    });
}

// An empty value means the user declined: an earlier screenshot is removed from the turn, so a
// retry does not carry it along. Either way the phase returns to writing.
void ChatSession::recordCapture(const Uuid& turnID, const std::optional<TabChatCapture>& shared) {
    updateTurn(turnID, [&shared](ChatTurn& turn) {
        if (shared) {
            turn.capture = shared;
            turn.captureStatus = "shared screenshot · visible viewport";
        } else {
            turn.capture.reset();
            turn.captureStatus = "screenshot declined · continuing from text";
        }
        turn.phase = AnswerPhase::writing;
    });
}

void ChatSession::decideTool(PageReadDecision decision, const Uuid& id) {
    // The id must be that of the open question, so a click on one already replaced does not decide
    // its successor.
    if (!toolRequest.get() || toolRequest.get()->id != id || !toolContinuation_) return;
    // Copied, since the request is cleared before kind has served its purpose.
    const std::string kind = toolRequest.get()->kind;
    if (decision == PageReadDecision::deny) deniedTools.insert(kind);
    if (decision == PageReadDecision::allowAll) {
        allowedTools.insert(kind);
        // Reading pages is governed by both allowedTools and this flag, so "allow all" sets the
        // two together, here and in decidePageRead. Otherwise the user would be asked again by the
        // other route.
        if (kind == "fetch_page") allowsAllPageReads = true;
    }
    // Closed before resuming, because the callback may raise its next question at once and
    // clearing afterwards would wipe that out.
    auto wait = std::move(toolContinuation_);
    toolContinuation_ = nullptr;
    toolRequest = std::nullopt;
    resume(wait, decision != PageReadDecision::deny);
}

void ChatSession::decidePageRead(PageReadDecision decision, const Uuid& id) {
    if (!pageReadRequest.get() || pageReadRequest.get()->id != id || !pageReadContinuation_) return;
    // Remembered under the tool's name, so approveTool refuses further "fetch_page" requests in
    // this answer without asking.
    if (decision == PageReadDecision::deny) deniedTools.insert("fetch_page");
    if (decision == PageReadDecision::allowAll) {
        allowsAllPageReads = true;
        allowedTools.insert("fetch_page");
    }
    auto wait = std::move(pageReadContinuation_);
    pageReadContinuation_ = nullptr;
    pageReadRequest = std::nullopt;
    resume(wait, decision != PageReadDecision::deny);
}

void ChatSession::decideCapture(PageReadDecision decision, const Uuid& id) {
    if (!pageCaptureRequest.get() || pageCaptureRequest.get()->id != id || !captureContinuation_) return;
    // Later screenshots in this chat are then shared without a question. A refusal is not
    // remembered, so the next request asks again.
    if (decision == PageReadDecision::allowAll) allowsAllCaptures = true;
    auto wait = std::move(captureContinuation_);
    captureContinuation_ = nullptr;
    pageCaptureRequest = std::nullopt;
    resume(wait, decision != PageReadDecision::deny);
}

}  // namespace mirl
