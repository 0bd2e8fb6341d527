#include "gui/ai/ChatGPTSearchView.h"

#include <gdkmm/display.h>
#include <gdkmm/frameclock.h>
#include <giomm/appinfo.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/root.h>
#include <gtkmm/separator.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>

#include "core/addresses/AddressRules.h"
#include "core/ai/AIAccounts.h"
#include "core/ai/AIAvailability.h"
#include "core/ai/ChatComposerRules.h"
#include "core/ai/ChatGPTAnswerContent.h"
#include "core/ai/ChatGPTConnectionPanel.h"
#include "core/ai/ChatSearchPresentation.h"
#include "core/ai/ChatSession.h"
#include "core/ai/ClaudeAccount.h"
#include "core/ai/SideChatState.h"
#include "core/base/Clock.h"
#include "core/base/Url.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/ai/ChatApprovalViews.h"
#include "gui/ai/ChatArchiveControls.h"
#include "gui/ai/ChatComposerSurface.h"
#include "gui/ai/ChatConnectionRecovery.h"
#include "gui/ai/ChatControlStyle.h"
#include "gui/ai/ChatDraftEditor.h"
#include "gui/ai/ChatModelMenu.h"
#include "gui/ai/ChatRowMotion.h"
#include "gui/ai/ChatSendButton.h"
#include "gui/ai/ChatTranscriptEdge.h"
#include "gui/ai/ClaudeConnectionView.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

namespace {

// How close to the end the transcript has to be to keep following a streaming answer.
constexpr double followDistance = 90;

void labelButton(Gtk::Button& button, const std::string& text, const std::string& accessible) {
    button.set_label(text);
    setTooltipBeforeShown(button, accessible);
    setAccessibleLabel(button, accessible);
}

void iconButton(Gtk::Button& button, MirlIcon icon, double size, const std::string& tooltip,
                const std::string& accessible) {
    button.set_child(*Gtk::make_managed<TarnveldIcon>(icon, size));
    setTooltipBeforeShown(button, tooltip);
    setAccessibleLabel(button, accessible);
}


// The example questions' arrow points back, towards the field the question goes into.
class MirroredIcon : public TarnveldIcon {
public:
    using TarnveldIcon::TarnveldIcon;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        GtkSnapshot* shot = snapshot->gobj();
        gtk_snapshot_save(shot);
        graphene_point_t right = GRAPHENE_POINT_INIT(static_cast<float>(get_width()), 0);
        gtk_snapshot_translate(shot, &right);
        gtk_snapshot_scale(shot, -1, 1);
        TarnveldIcon::snapshot_vfunc(snapshot);
        gtk_snapshot_restore(shot);
    }
};

std::string bufferText(Gtk::TextView& view) {
    auto buffer = view.get_buffer();
    return buffer->get_text(buffer->begin(), buffer->end(), true).raw();
}

}  // namespace

ChatGPTSearchView::ChatGPTSearchView(WindowContext& window, ChatSession& session, WindowActions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      window_(window),
      actions_(std::move(actions)),
      session_(session),
      transcript_({static_cast<int>(chatTranscriptRowSpacing), followDistance}) {
    installStyleSheet("css/chat.css");
    set_name("chatgpt-search");
    add_css_class("mirl-chat-search");
    set_hexpand(true);
    set_vexpand(true);

    // The header: the page's name, the account button and what acts on the whole chat.
    header_.add_css_class("mirl-chat-header");
    header_.set_margin_start(28);
    header_.set_margin_end(28);
    header_.set_size_request(-1, 48);
    auto* searchIcon = Gtk::make_managed<TarnveldIcon>(MirlIcon::search, 16);
    searchIcon->add_css_class("dim-label");
    searchIcon->set_valign(Gtk::Align::CENTER);
    header_.append(*searchIcon);
    title_.set_text("ask mirl");
    title_.add_css_class("mirl-chat-header-title");
    title_.set_hexpand(true);
    title_.set_halign(Gtk::Align::START);
    header_.append(title_);
    iconButton(accountButton_, MirlIcon::profile, 14, "ChatGPT account", "ChatGPT account");
    accountButton_.add_css_class("flat");
    accountButton_.add_css_class("mirl-chat-account");
    accountButton_.set_size_request(28, 28);
    accountButton_.set_valign(Gtk::Align::CENTER);
    accountButton_.signal_clicked().connect([this] {
        connectionVisible_ = !connectionVisible_;
        refresh();
    });
    header_.append(accountButton_);
    if (auto* archive = window_.application.savedChats()) {
        archiveControls_ = std::make_unique<ChatArchiveControls>(window_, session_, *archive);
        archiveControls_->set_valign(Gtk::Align::CENTER);
        header_.append(*archiveControls_);
    }
    iconButton(newSearch_, MirlIcon::edit, 16, "start a new search", "new search");
    applyChatControlStyle(newSearch_, 8, false);
    newSearch_.set_has_frame(false);
    newSearch_.set_size_request(28, 28);
    newSearch_.set_valign(Gtk::Align::CENTER);
    newSearch_.signal_clicked().connect([this] {
        session_.startNewChat();
        expandedSources_.clear();
        editingTurnID_.reset();
        refresh();
        focusComposer();
    });
    header_.append(newSearch_);
    append(header_);
    auto* rule = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    rule->add_css_class("mirl-chat-header-rule");
    append(*rule);

    // The empty page: icon, title, provider line and the examples or the way to connect.
    empty_.set_name("chat-empty-state");
    empty_.set_valign(Gtk::Align::CENTER);
    empty_.set_vexpand(true);
    empty_.set_margin_top(20);
    empty_.set_margin_bottom(20);
    empty_.set_size_request(-1, 260);
    auto* tile = Gtk::make_managed<Gtk::Box>();
    tile->add_css_class("mirl-chat-empty-icon");
    tile->set_size_request(60, 60);
    tile->set_halign(Gtk::Align::CENTER);
    auto* tileIcon = Gtk::make_managed<TarnveldIcon>(MirlIcon::search, 26);
    tileIcon->set_hexpand(true);
    tileIcon->set_halign(Gtk::Align::CENTER);
    tileIcon->set_valign(Gtk::Align::CENTER);
    tile->append(*tileIcon);
    hideFromAccessibility(*tile);
    empty_.append(*tile);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    emptyTitle_.set_text("search, with an answer");
    emptyTitle_.add_css_class("mirl-chat-empty-title");
    emptyTitle_.set_justify(Gtk::Justification::CENTER);
    providerLine_.add_css_class("dim-label");
    providerLine_.add_css_class("mirl-chat-provider-line");
    providerLine_.set_justify(Gtk::Justification::CENTER);
    texts->append(emptyTitle_);
    texts->append(providerLine_);
    empty_.append(*texts);
    examples_.set_halign(Gtk::Align::CENTER);
    examples_.set_margin_top(8);
    for (const char* question : {"how do passkeys work?", "what’s new in Linux?"}) {
        auto* chip = Gtk::make_managed<Gtk::Button>();
        auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        label->append(*Gtk::make_managed<Gtk::Label>(question));
        auto* arrow = Gtk::make_managed<MirroredIcon>(MirlIcon::external, 10);
        arrow->add_css_class("mirl-chat-chip-arrow");
        label->append(*arrow);
        chip->set_child(*label);
        chip->set_tooltip_text("use this question");
        setAccessibleLabel(*chip, question);
        chip->add_css_class("mirl-chat-chip");
        chip->signal_clicked().connect([this, text = std::string(question)] {
            session_.draft = text;
            focusComposer();
        });
        examples_.append(*chip);
    }
    empty_.append(examples_);
    connection_.add_css_class("mirl-chat-card");
    connection_.set_margin_top(8);
    connectionText_.set_wrap(true);
    connectionText_.add_css_class("dim-label");
    connectionText_.set_halign(Gtk::Align::START);
    connection_.append(connectionText_);
    connect_.set_label("Continue with ChatGPT");
    connect_.set_halign(Gtk::Align::START);
    // Without an account there is nothing to sign in to.
    connect_.set_sensitive(false);
    connection_.append(connect_);
    if (ChatGPTAccount* account = session_.settings().currentAccount()) {
        chatGPTConnection_ = std::make_unique<ChatGPTConnectionView>(
            *account, [this](const std::string& uri) { openLink(uri); }, true);
        connection_.append(*chatGPTConnection_);
        accountChanges_ = account->objectWillChange.connect([this] { refresh(); });
    }
    if (auto* claude = dynamic_cast<ClaudeAccount*>(window_.application.chatProviders().claude)) {
        claudeConnection_ = std::make_unique<ClaudeConnectionView>(*claude);
        connection_.append(*claudeConnection_);
    }
    unavailable_.add_css_class("dim-label");
    unavailable_.add_css_class("mirl-chat-unavailable");
    unavailable_.set_wrap(true);
    unavailable_.set_max_width_chars(60);
    unavailable_.set_justify(Gtk::Justification::CENTER);
    empty_.append(unavailable_);
    empty_.append(connectionClamp_);

    content_.set_halign(Gtk::Align::FILL);
    content_.append(empty_);
    content_.append(transcript_.rows());
    transcript_.set_child(contentClamp_);
    transcript_.measureFrom(content_);
    transcript_.setRowWidth([this] { return rowWidth(); });
    transcriptOverlay_.set_child(transcript_);
    auto* edge = Gtk::make_managed<ChatTranscriptEdge>();
    edge->set_size_request(-1, 56);
    transcriptOverlay_.add_overlay(*edge);
    append(transcriptOverlay_);
    transcript_.get_vadjustment()->signal_changed().connect([this] {
        // Streamed text makes the transcript taller: the end stays in view while it is followed.
        // GTK says so while it lays the transcript out, where a new scroll position would move
        // the view and the scroll bar apart: the end is followed once that layout is done, in the
        // same frame.
        if (followEnd_ && transcript_.followsAnswer() && !transcript_.scrolling()) followPending_ = true;
    });
    transcript_.signal_realize().connect([this] { watchLayout(true); });
    transcript_.signal_unrealize().connect([this] { watchLayout(false); });

    composer_.set_margin_top(10);
    composer_.set_margin_bottom(14);
    // A chat whose provider went says so above the composer.
    recovery_ = std::make_unique<ChatConnectionRecovery>(session_, window_);
    composer_.append(*recovery_);
    surface_ = std::make_unique<ChatComposerSurface>();
    surface_->set_spacing(10);
    approvals_ = std::make_unique<ChatApprovalStack>(session_, 10);
    surface_->append(*approvals_);
    draft_ = std::make_unique<ChatDraftEditor>();
    draft_->set_name("chat-draft");
    // The page's field takes no files: questions here are text.
    draft_->setSubmit([this] { submitDraft(); });
    draft_->setTextChanged([this](const std::string& text) {
        if (session_.draft.get() != text) session_.draft = text;
    });
    draft_->setFocusChanged([this](bool focused) {
        focused_ = focused;
        surface_->setFocused(focused);
    });
    surface_->append(*draft_);
    // Under the field: the web-search chip, the model menu and the send button.
    webChip_.add_css_class("mirl-chat-web-chip");
    webChip_.add_css_class("dim-label");
    webChip_.set_valign(Gtk::Align::CENTER);
    auto* globe = Gtk::make_managed<TarnveldIcon>(MirlIcon::globe, 11);
    globe->set_valign(Gtk::Align::CENTER);
    webChip_.append(*globe);
    auto* chipText = Gtk::make_managed<Gtk::Label>("web search");
    chipText->set_valign(Gtk::Align::CENTER);
    webChip_.append(*chipText);
    controls_.append(webChip_);
    auto* gap = Gtk::make_managed<Gtk::Box>();
    gap->set_hexpand(true);
    gap->set_size_request(8, -1);
    controls_.append(*gap);
    // The menu's choices live in the preferences, which the session doesn't announce: the page
    // shows them at once itself.
    modelMenu_ = std::make_unique<ChatModelMenu>(
        ChatModelMenu::Handlers{[this](AIProvider provider) {
                                    changeChatProvider(choiceStore(), session_, provider);
                                    refresh();
                                },
                                [this] {
                                    useAutomaticChatProvider(choiceStore(), session_);
                                    refresh();
                                },
                                [this](AIProvider provider, const std::string& modelID) {
                                    changeChatModel(choiceStore(), session_, provider, modelID);
                                    refresh();
                                },
                                [this](const std::optional<std::string>& effort) {
                                    changeChatReasoningEffort(choiceStore(), effort);
                                    refresh();
                                }});
    modelMenu_->set_halign(Gtk::Align::END);
    controls_.append(*modelMenu_);
    send_ = std::make_unique<ChatSendButton>([this] { sendOrStop(); });
    controls_.append(*send_);
    surface_->append(controls_);
    composer_.append(*surface_);
    footerRow_.set_margin_start(6);
    footerRow_.set_margin_end(6);
    footer_.add_css_class("mirl-chat-footer");
    footer_.add_css_class("dim-label");
    footer_.set_halign(Gtk::Align::START);
    footer_.set_hexpand(true);
    footerRow_.append(footer_);
    usage_.set_markup(std::string("<a href=\"") + chatGPTUsageURL + "\">manage usage</a>");
    usage_.add_css_class("mirl-chat-footer");
    setAccessibleLabel(usage_, "manage usage");
    usage_.signal_activate_link().connect(
        [this](const Glib::ustring& uri) {
            openLink(uri);
            return true;
        },
        false);
    footerRow_.append(usage_);
    composer_.append(footerRow_);
    append(composerClamp_);

    // Escape leaves the composer (the question editor takes its own Escape first).
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape) return false;
            focused_ = false;
            if (auto root = get_root()) root->unset_focus();
            return true;
        },
        false);
    add_controller(keys);

    changes_ = session_.objectWillChange.connect([this] { refresh(); });
    // A Claude key added or removed changes what the page can send and whether it must say so.
    if (auto* claude = dynamic_cast<ClaudeAccount*>(window_.application.chatProviders().claude))
        claudeChanges_ = claude->objectWillChange.connect([this] { refresh(); });
    // The page opens where the chat stands, at its top; only later turns are scrolled to.
    if (!session_.turns.get().empty()) {
        lastTurnID_ = session_.turns.get().back().id;
        lastAnswer_ = session_.turns.get().back().text;
        transcript_.openAtTop();
    }
    wasConnected_ = session_.settings().providerReady(AIProvider::chatgpt, std::nullopt);
    refresh();
    if (session_.turns.get().empty()) focusComposer();
    if (ChatGPTAccount* account = session_.settings().currentAccount(); account && account->connected.get())
        account->loadModelsIfNeeded();
}

ChatGPTSearchView::~ChatGPTSearchView() {
    changes_.disconnect();
    claudeChanges_.disconnect();
    accountChanges_.disconnect();
    watchLayout(false);
}

Gtk::Button& ChatGPTSearchView::sendButton() { return *send_; }

ChatChoiceStore ChatGPTSearchView::choiceStore() {
    return {[this] { return window_.preferences(); },
            [this](BrowserPreferences preferences) { window_.setPreferences(std::move(preferences)); },
            [this] { window_.scheduleSave(); }};
}

void ChatGPTSearchView::focusComposer() {
    focused_ = true;
    draft_->requestFocus();
}

void ChatGPTSearchView::copyAnswer(const Uuid& turnID) {
    const ChatTurn* turn = nullptr;
    for (const auto& t : session_.turns.get())
        if (t.id == turnID) turn = &t;
    if (!turn) return;
    if (auto display = get_display())
        display->get_clipboard()->set_text(ChatGPTAnswerContent::copyText(*turn));
    copiedTurnID_ = turnID;
    window_.feedback.post(BrowserNotice::Kind::copied, "check", "answer copied");
    MainQueue& queue = window_.application.environment().mainQueue;
    // Each copy keeps its own reset: an earlier one never clears a later copy of another turn.
    queue.postAfter(std::chrono::seconds(2), [weak = lifetime_.weak(), turnID] {
        auto* self = Lifetime<ChatGPTSearchView>::get(weak);
        if (!self || self->copiedTurnID_ != turnID) return;
        self->copiedTurnID_.reset();
        self->refresh();
    });
    refresh();
}

void ChatGPTSearchView::beginEditing(const Uuid& turnID) {
    for (const auto& turn : session_.turns.get())
        if (turn.id == turnID) editedQuery_ = turn.query;
    editingTurnID_ = turnID;
    refresh();
    if (auto* edited = row(turnID); edited && edited->editor()) edited->editor()->grab_focus();
}

void ChatGPTSearchView::cancelEditing() {
    editingTurnID_.reset();
    refresh();
}

void ChatGPTSearchView::setEditedQuery(std::string text) {
    if (editedQuery_ == text) return;
    editedQuery_ = std::move(text);
    refresh();
}

void ChatGPTSearchView::submitEditedQuestion(const Uuid& turnID) {
    if (!canSubmitEditedQuestion(editedQuery_, session_.canEdit(turnID))) return;
    const std::string query = editedQuery_;
    editingTurnID_.reset();
    transcript_.follow();
    session_.submitEdit(turnID, query);
    refresh();
}

void ChatGPTSearchView::showVersion(const Uuid& turnID, int offset) {
    editingTurnID_.reset();
    session_.selectVersion(turnID, offset);
    refresh();
}

void ChatGPTSearchView::syncModelMenu() {
    modelMenu_->update(chatModelMenuInput(session_));
    modelMenu_->set_sensitive(!session_.searching.get());
}

bool ChatGPTSearchView::providerReady() const {
    return session_.settings().enabled() &&
           session_.settings().providerReady(session_.currentProvider(), std::nullopt);
}

bool ChatGPTSearchView::canSend() const {
    return canSendDraft(session_.draft.get(), providerReady(), session_.searching.get(),
                        editingTurnID_.has_value());
}

ChatAnswerRow* ChatGPTSearchView::row(const Uuid& turnID) const {
    return static_cast<ChatAnswerRow*>(transcript_.row(turnID));
}

void ChatGPTSearchView::submitDraft() {
    if (!canSend()) return;
    transcript_.follow();
    session_.send();
}

void ChatGPTSearchView::sendOrStop() {
    if (session_.searching.get()) {
        session_.stop(ChatSession::stoppedMessage);
        focusComposer();
        return;
    }
    submitDraft();
}

void ChatGPTSearchView::openLink(const std::string& address) {
    switch (chatLinkAction(address, chatGPTUsageURL)) {
        case ChatLinkAction::ignore:
            return;
        case ChatLinkAction::openExternally: {
            try {
                Gio::AppInfo::launch_default_for_uri(address);
            } catch (const Glib::Error&) {
                // No handler for web pages: nothing opens, as for any other link it can't open.
            }
            return;
        }
        case ChatLinkAction::openTab:
            actions_.openTab(Url::parse(address), std::nullopt);
            return;
    }
}

void ChatGPTSearchView::toggleSources(const Uuid& turnID) {
    if (!expandedSources_.erase(turnID)) expandedSources_.insert(turnID);
    refresh();
}

void ChatGPTSearchView::syncDraft() { draft_->setText(session_.draft.get()); }

ChatToolApprovalView* ChatGPTSearchView::toolApproval() const { return approvals_->toolApproval(); }

PageReadApprovalView* ChatGPTSearchView::pageReadApproval() const { return approvals_->pageReadApproval(); }

double ChatGPTSearchView::rowWidth() const {
    if (const int width = transcript_.rows().get_width(); width > 0) return width;
    if (const int width = get_width(); width > 0)
        return WidthClamp::childWidth(width, columnWidth, columnPadding);
    // Not laid out yet: the column of a window of the usual size.
    return 696;
}

void ChatGPTSearchView::syncRows() {
    const auto& turns = session_.turns.get();
    const bool searching = session_.searching.get();
    const auto active = session_.activeTurnID.get();
    transcript_.sync(
        turns, [this] { return std::make_unique<ChatAnswerRow>(*this); },
        [&](ChatTranscriptRow& transcriptRow, const ChatTurn& turn, std::size_t i) {
            auto& row = static_cast<ChatAnswerRow&>(transcriptRow);
            ChatAnswerRow::State state;
            state.version = session_.versionPosition(turn.id);
            state.first = i == 0;
            state.canRetry = session_.canRetry(turn.id);
            state.canEdit = session_.canEdit(turn.id);
            state.sourcesExpanded = expandedSources_.contains(turn.id);
            state.copied = copiedTurnID_ == turn.id;
            state.editing = editingTurnID_ == turn.id;
            state.answering = searching && active == turn.id;
            state.searching = searching;
            row.update(turn, state);
            // An answer arriving and an edited question are in use wherever they stand.
            if (state.answering || state.editing) row.build();
        });
    transcript_.buildRowsInView();
    // A followed answer takes the view to the end with its first text.
    if (searching && transcript_.followsAnswer()) transcript_.buildEndAhead();

    // A new last turn (a question, a version, another chat) is scrolled to; a growing answer of
    // the last turn is followed while the end is in view.
    std::optional<Uuid> last = turns.empty() ? std::nullopt : std::optional<Uuid>(turns.back().id);
    if (last != lastTurnID_) {
        lastTurnID_ = last;
        lastAnswer_ = turns.empty() ? "" : turns.back().text;
        transcript_.follow();
        followEnd_ = false;
        if (last) {
            row(*last)->build();
            transcript_.scrollToTurn(*last);
        }
    } else if (last && turns.back().text != lastAnswer_) {
        lastAnswer_ = turns.back().text;
        if (transcript_.followsAnswer()) followEnd_ = true;
    }
}

void ChatGPTSearchView::watchLayout(bool watch) {
    if (followLayout_) g_signal_handler_disconnect(followClock_->gobj(), followLayout_);
    followLayout_ = 0;
    followClock_.reset();
    if (!watch || !(followClock_ = transcript_.get_frame_clock())) return;
    // After the toolkit's own handler, which lays the window out.
    followLayout_ = g_signal_connect_after(
        followClock_->gobj(), "layout",
        G_CALLBACK(+[](GdkFrameClock*, ChatGPTSearchView* self) { self->followInLayout(); }), this);
}

void ChatGPTSearchView::followInLayout() {
    if (!followPending_) return;
    followPending_ = false;
    if (!followEnd_ || !transcript_.followsAnswer() || transcript_.scrolling()) return;
    // Moving the view asks for its layout again, which the frame clock runs before it draws.
    auto adjustment = transcript_.get_vadjustment();
    const double end = adjustment->get_upper() - adjustment->get_page_size();
    if (adjustment->get_value() != end) adjustment->set_value(end);
}

void ChatGPTSearchView::syncConnection() {
    ChatGPTAccount* account = session_.settings().currentAccount();
    const bool connected = account && account->connected.get();
    // A newly connected account closes the panel and puts the cursor in the composer.
    if (connected && !wasConnected_) {
        connectionVisible_ = false;
        focusComposer();
    }
    wasConnected_ = connected;
    accountButton_.set_visible(connected);
    if (connectionVisible_)
        accountButton_.remove_css_class("dim-label");
    else
        accountButton_.add_css_class("dim-label");
    const bool panel = connected && connectionVisible_;
    // The panel is its own card and comes and goes whole: a card kept hidden and empty in between
    // keeps the size rule of an empty box once it holds the panel (GTK doesn't ask a hidden widget
    // again), so it would stay as tall as its text is on one line while the note wraps past it.
    if (panel && !connectionPanel_) {
        connectionPanel_ = std::make_unique<ChatGPTConnectionView>(
            *account, [this](const std::string& uri) { openLink(uri); }, true);
        connectionPanel_->add_css_class("mirl-chat-card");
        content_.prepend(*connectionPanel_);
    } else if (!panel && connectionPanel_) {
        content_.remove(*connectionPanel_);
        connectionPanel_.reset();
    }
}

void ChatGPTSearchView::refresh() {
    recovery_->update();
    syncConnection();
    const bool hasTurns = !session_.turns.get().empty();
    const AIProvider provider = session_.currentProvider();
    const bool ready = providerReady();
    // An expired connection is no plan to answer with: the footer asks to connect again.
    ChatGPTAccount* chatGPTAccount = session_.settings().currentAccount();
    const bool chatGPTConnected = session_.settings().providerReady(AIProvider::chatgpt, std::nullopt) &&
                                  !(chatGPTAccount && chatGPTConnectionExpired(chatGPTAccount->error.get()));
    if (!hasTurns) editingTurnID_.reset();

    newSearch_.set_visible(hasTurns);
    if (archiveControls_) archiveControls_->update();
    empty_.set_visible(!hasTurns);
    if (!hasTurns) {
        providerLine_.set_text(chatProviderLine(provider));
        examples_.set_visible(ready);
        const bool onDevice = provider == AIProvider::onDevice || provider == AIProvider::privateCloud;
        connectionClamp_.set_visible(!ready && !onDevice);
        // The connection panels stand for the text and the button where there is an account.
        connect_.set_visible(provider == AIProvider::chatgpt && !chatGPTConnection_);
        connectionText_.set_visible(provider == AIProvider::chatgpt ? !chatGPTConnection_
                                                                    : !claudeConnection_);
        if (chatGPTConnection_) chatGPTConnection_->set_visible(provider == AIProvider::chatgpt);
        if (claudeConnection_) claudeConnection_->set_visible(provider == AIProvider::claude);
        if (provider == AIProvider::chatgpt)
            connectionText_.set_text("use your ChatGPT plan for answers and web sources");
        else
            connectionText_.set_text("connect Claude with an API key in intelligence settings.");
        unavailable_.set_visible(!ready && onDevice);
        if (onDevice)
            unavailable_.set_text(
                unavailableMessage(provider).value_or("the on-device model isn’t available"));
    }
    content_.set_margin_top(hasTurns ? 28 : 12);
    content_.set_margin_bottom(hasTurns ? 52 : 12);
    syncRows();
    syncDraft();

    const bool searching = session_.searching.get();
    send_->update(searching, canSend());
    footer_.set_text(chatComposerFooter(session_.draft.get(), provider, chatGPTConnected));
    usage_.set_visible(provider == AIProvider::chatgpt && chatGPTConnected);
    syncModelMenu();
    approvals_->sync();
    draft_->setPlaceholder(chatDraftPlaceholder(hasTurns));
    draft_->setEnabled(!editingTurnID_);
}

// ---- rows ----

struct ChatAnswerRow::Parts {
    explicit Parts(ChatGPTSearchView& view)
        : clock(view.window().application.environment().clock),
          answer(view.window(), false, [&view](const std::string& address) { view.openLink(address); }) {}

    const Clock& clock;
    // What the turn held when the row was built shows at once; later changes move.
    bool settled = false;

    Gtk::Box top{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Label question;
    Gtk::Button edit;
    Gtk::Box editorCard{Gtk::Orientation::VERTICAL, 12};
    std::unique_ptr<Gtk::TextView> editor;
    Gtk::Button cancel;
    Gtk::Button submit;
    bool writingEditor = false;
    Gtk::Box versions{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Button previous;
    Gtk::Label versionLabel;
    Gtk::Button next;
    Gtk::Box providerRow{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label providerName;
    ChatGPTAnswerBody answer;
    ChatRowTransition answerIn{clock, true};
    Gtk::Label progress;
    Gtk::Label note;
    Gtk::Box sources{Gtk::Orientation::VERTICAL, 12};
    Gtk::Label sourcesTitle;
    Gtk::Button sourcesToggle;
    Gtk::FlowBox grid;
    ChatHeightSpring gridSpring{clock, grid};
    ChatRowTransition sourcesIn{clock, false};
    std::vector<Gtk::Button*> cards;
    std::vector<std::string> shownSources;
    Gtk::Box copyRow{Gtk::Orientation::HORIZONTAL, 16};
    AnswerControlButton copy{clock, 6, false};
    ChatRowTransition copyIn{clock, false};
    TarnveldIcon* copyIcon = nullptr;
    Gtk::Label copyLabel;
    Gtk::Box errorBox{Gtk::Orientation::VERTICAL, 10};
    Gtk::Label error;
    Gtk::Box errorActions{Gtk::Orientation::HORIZONTAL, 16};
    Gtk::Button retry;
    Gtk::Label usage;
    Gtk::Button searchEngine;
    std::optional<std::string> searchAddress;
    std::optional<std::string> searchQuery;
};

ChatAnswerRow::ChatAnswerRow(ChatGPTSearchView& view)
    : ChatTranscriptRow(Gtk::Orientation::VERTICAL, 16), view_(view), turn_(Uuid(), "") {
    add_css_class("mirl-chat-row");
}

ChatAnswerRow::~ChatAnswerRow() = default;

void ChatAnswerRow::update(const ChatTurn& turn, const State& state) {
    // Every change of the chat reaches every row: a shown row whose turn stands as it was has
    // nothing to show anew (an edited question follows its editor's text too).
    if (parts_ && !state.editing && state == state_ && turn == turn_) return;
    // Showing all sources or four again: the grid's height springs from where it stands.
    if (parts_ && state.sourcesExpanded != state_.sourcesExpanded) parts_->gridSpring.springFromHere();
    turn_ = turn;
    state_ = state;
    // From the second row on, a divider stands above the question.
    if (state.first)
        remove_css_class("divided");
    else
        add_css_class("divided");
    if (parts_)
        apply();
    else
        set_size_request(-1, static_cast<int>(estimatedHeight(view_.rowWidth())));
}

double ChatAnswerRow::estimatedHeight(double width) const {
    return chatRowHeightEstimate(turn_.query.size(), turn_.text.size(),
                                 chatSourceCards(turn_.citations, state_.sourcesExpanded).visible.size(),
                                 turn_.error.has_value(), width);
}

double ChatAnswerRow::heightBeforeLayout(double width) const {
    return built() ? measuredHeight(width) : estimatedHeight(width);
}

double ChatAnswerRow::measuredHeight(double width) const {
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    measure(Gtk::Orientation::VERTICAL, static_cast<int>(width), minimum, natural, minimumBaseline,
            naturalBaseline);
    return natural;
}

void ChatAnswerRow::build() {
    if (parts_) return;
    set_size_request(-1, -1);
    parts_ = std::make_unique<Parts>(view_);
    Parts& p = *parts_;

    p.question.add_css_class("mirl-chat-question");
    p.question.set_wrap(true);
    p.question.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    p.question.set_xalign(0);
    p.question.set_hexpand(true);
    p.question.set_selectable(true);
    p.question.set_valign(Gtk::Align::START);
    p.top.append(p.question);
    iconButton(p.edit, MirlIcon::edit, 12, "edit question", "edit question");
    p.edit.add_css_class("flat");
    p.edit.add_css_class("dim-label");
    p.edit.add_css_class("mirl-chat-edit");
    p.edit.set_valign(Gtk::Align::START);
    p.edit.signal_clicked().connect([this] { view_.beginEditing(turn_.id); });
    p.top.append(p.edit);
    append(p.top);

    // The editor card, made when the question is first edited.
    p.editorCard.add_css_class("mirl-chat-card");
    p.editorCard.add_css_class("mirl-chat-editor");
    p.editorCard.set_visible(false);
    auto* editorButtons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    editorButtons->set_halign(Gtk::Align::END);
    labelButton(p.cancel, "cancel", "cancel");
    labelButton(p.submit, "save & submit", "save & submit");
    setTooltipBeforeShown(p.submit, "save & submit (ctrl+return)");
    p.cancel.add_css_class("flat");
    p.submit.add_css_class("suggested-action");
    p.cancel.signal_clicked().connect([this] { view_.cancelEditing(); });
    p.submit.signal_clicked().connect([this] { view_.submitEditedQuestion(turn_.id); });
    editorButtons->append(p.cancel);
    editorButtons->append(p.submit);
    p.editorCard.append(*editorButtons);
    append(p.editorCard);

    p.versions.set_halign(Gtk::Align::START);
    p.versions.add_css_class("mirl-chat-versions");
    p.versions.add_css_class("dim-label");
    iconButton(p.previous, MirlIcon::back, 10, "previous question version", "previous version");
    iconButton(p.next, MirlIcon::forward, 10, "next question version", "next version");
    p.previous.add_css_class("flat");
    p.next.add_css_class("flat");
    p.versionLabel.add_css_class("numeric");
    p.versions.append(p.previous);
    p.versions.append(p.versionLabel);
    p.versions.append(p.next);
    p.previous.signal_clicked().connect([this] { view_.showVersion(turn_.id, -1); });
    p.next.signal_clicked().connect([this] { view_.showVersion(turn_.id, 1); });
    append(p.versions);

    p.providerRow.add_css_class("dim-label");
    p.providerRow.add_css_class("mirl-chat-provider");
    p.providerRow.set_halign(Gtk::Align::START);
    auto* chatIcon = Gtk::make_managed<TarnveldIcon>(MirlIcon::chat, 12);
    chatIcon->set_valign(Gtk::Align::CENTER);
    p.providerRow.append(*chatIcon);
    auto* quick = Gtk::make_managed<Gtk::Label>("quick answer");
    quick->add_css_class("mirl-chat-quick-answer");
    p.providerRow.append(*quick);
    p.providerName.add_css_class("mirl-chat-provider-name");
    p.providerRow.append(p.providerName);
    append(p.providerRow);

    p.answerIn.append(p.answer);
    append(p.answerIn);
    p.progress.add_css_class("dim-label");
    p.progress.add_css_class("mirl-chat-progress");
    p.progress.set_xalign(0);
    append(p.progress);
    p.note.add_css_class("dim-label");
    p.note.add_css_class("mirl-chat-note");
    p.note.set_xalign(0);
    append(p.note);

    auto* sourcesHeader = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    p.sourcesTitle.set_text("sources");
    p.sourcesTitle.add_css_class("mirl-chat-sources-title");
    p.sourcesTitle.set_hexpand(true);
    p.sourcesTitle.set_xalign(0);
    sourcesHeader->append(p.sourcesTitle);
    p.sourcesToggle.add_css_class("flat");
    p.sourcesToggle.add_css_class("mirl-chat-sources-toggle");
    p.sourcesToggle.signal_clicked().connect([this] { view_.toggleSources(turn_.id); });
    sourcesHeader->append(p.sourcesToggle);
    p.sources.append(*sourcesHeader);
    p.grid.set_selection_mode(Gtk::SelectionMode::NONE);
    p.grid.set_homogeneous(true);
    p.grid.set_column_spacing(10);
    p.grid.set_row_spacing(10);
    p.grid.set_max_children_per_line(4);
    p.sources.append(p.gridSpring);
    p.sourcesIn.append(p.sources);
    append(p.sourcesIn);

    auto* copyContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    p.copyIcon = Gtk::make_managed<TarnveldIcon>(MirlIcon::copy, 12);
    p.copyIcon->set_valign(Gtk::Align::CENTER);
    copyContent->append(*p.copyIcon);
    copyContent->append(p.copyLabel);
    copyContent->set_margin_top(3);
    copyContent->set_margin_bottom(3);
    copyContent->set_margin_start(6);
    copyContent->set_margin_end(6);
    p.copy.set_child(*copyContent);
    setTooltipBeforeShown(p.copy, "copy answer");
    setAccessibleLabel(p.copy, "copy answer");
    p.copy.add_css_class("dim-label");
    p.copy.add_css_class("mirl-chat-copy");
    p.copy.signal_clicked().connect([this] { view_.copyAnswer(turn_.id); });
    p.copyRow.set_halign(Gtk::Align::START);
    p.copyRow.append(p.copy);
    p.copyIn.append(p.copyRow);
    append(p.copyIn);

    p.errorBox.add_css_class("mirl-chat-error-box");
    p.error.set_wrap(true);
    p.error.set_xalign(0);
    p.error.set_selectable(true);
    p.error.add_css_class("mirl-chat-error");
    p.errorBox.append(p.error);
    labelButton(p.retry, "retry", "retry answer");
    p.retry.add_css_class("flat");
    p.retry.signal_clicked().connect([this] { view_.session().retry(turn_.id); });
    p.errorActions.append(p.retry);
    p.usage.set_markup(std::string("<a href=\"") + chatGPTUsageURL + "\">manage usage</a>");
    setAccessibleLabel(p.usage, "manage usage");
    p.usage.signal_activate_link().connect(
        [this](const Glib::ustring& uri) {
            view_.openLink(uri);
            return true;
        },
        false);
    p.errorActions.append(p.usage);
    labelButton(p.searchEngine, "open in search engine", "open in search engine");
    p.searchEngine.add_css_class("flat");
    p.searchEngine.signal_clicked().connect([this] {
        if (parts_ && parts_->searchAddress) view_.openLink(*parts_->searchAddress);
    });
    p.errorActions.append(p.searchEngine);
    p.errorBox.append(p.errorActions);
    append(p.errorBox);
    apply();
}

void ChatAnswerRow::applyEditing() {
    Parts& p = *parts_;
    p.top.set_visible(!state_.editing);
    p.editorCard.set_visible(state_.editing);
    if (!state_.editing) return;
    if (!p.editor) {
        p.editor = std::make_unique<Gtk::TextView>();
        p.editor->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
        p.editor->set_accepts_tab(false);
        p.editor->add_css_class("mirl-chat-question-editor");
        setAccessibleLabel(*p.editor, "edit your question");
        p.editor->set_tooltip_text("edit your question");
        p.editor->get_buffer()->signal_changed().connect([this] {
            if (parts_->writingEditor) return;
            view_.setEditedQuery(bufferText(*parts_->editor));
        });
        auto keys = Gtk::EventControllerKey::create();
        keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
        keys->signal_key_pressed().connect(
            [this](guint key, guint, Gdk::ModifierType state) {
                const bool control =
                    (state & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
                if (key == GDK_KEY_Escape) {
                    view_.cancelEditing();
                    return true;
                }
                if ((key == GDK_KEY_Return || key == GDK_KEY_KP_Enter) && control) {
                    if (parts_->submit.get_sensitive()) view_.submitEditedQuestion(turn_.id);
                    return true;
                }
                return false;
            },
            false);
        p.editor->add_controller(keys);
        p.editorCard.prepend(*p.editor);
    }
    if (bufferText(*p.editor) != view_.editedQuery()) {
        p.writingEditor = true;
        p.editor->get_buffer()->set_text(view_.editedQuery());
        p.writingEditor = false;
    }
    if (state_.first)
        p.editor->add_css_class("first");
    else
        p.editor->remove_css_class("first");
    // Two to eight lines of the question's size.
    p.editor->set_size_request(-1, state_.first ? 2 * 36 : 2 * 30);
    p.submit.set_sensitive(canSubmitEditedQuestion(view_.editedQuery(), state_.canEdit));
}

void ChatAnswerRow::apply() {
    Parts& p = *parts_;
    const ChatTurn& turn = turn_;
    if (p.question.get_text().raw() != turn.query) p.question.set_text(turn.query);
    if (state_.first)
        p.question.add_css_class("first");
    else
        p.question.remove_css_class("first");
    p.edit.set_sensitive(state_.canEdit);
    p.edit.set_margin_top(state_.first ? 9 : 6);
    applyEditing();

    const auto version = state_.version;
    p.versions.set_visible(version.second > 1);
    p.versionLabel.set_text(chatVersionLabel(version));
    p.previous.set_sensitive(version.first > 0 && !state_.searching);
    p.next.set_sensitive(version.first + 1 < version.second && !state_.searching);

    p.providerName.set_text("· " + chatAnswerProviderName(turn.provider, turn.modelName));
    const bool animated = p.settled;
    p.answer.setTurn(turn);
    p.answer.set_visible(!turn.text.empty());
    p.answerIn.setShown(!turn.text.empty(), animated);
    p.progress.set_visible(state_.answering);
    if (state_.answering) p.progress.set_text(answerPhaseText(turn.phase));
    auto note = chatWebSourceNote(turn.provider, turn.externalSources, turn.complete, !turn.citations.empty(),
                                  !turn.sources.empty());
    p.note.set_visible(note.has_value());
    if (note) p.note.set_text(*note);

    ChatSourceCards cards = chatSourceCards(turn.citations, state_.sourcesExpanded);
    p.sources.set_visible(!turn.citations.empty());
    p.sourcesIn.setShown(!turn.citations.empty(), animated);
    p.sourcesToggle.set_visible(cards.toggleTitle.has_value());
    if (cards.toggleTitle) p.sourcesToggle.set_label(*cards.toggleTitle);
    std::vector<std::string> shown;
    for (const auto& card : cards.visible) shown.push_back(card.url + ":" + std::to_string(card.start));
    if (shown != p.shownSources) {
        p.shownSources = shown;
        while (auto* child = p.grid.get_child_at_index(0)) p.grid.remove(*child);
        p.cards.clear();
        for (std::size_t i = 0; i < cards.visible.size(); ++i) {
            const auto& card = cards.visible[i];
            auto* button = Gtk::make_managed<AnswerControlButton>(p.clock, 10, true);
            auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
            auto* hostRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            hostRow->add_css_class("dim-label");
            auto url = Url::parse(card.url);
            if (auto* favicons = view_.window().application.siteIcons(); favicons && url)
                hostRow->append(*Gtk::make_managed<ChatGPTSourceIcon>(view_.window(), *favicons, *url));
            auto* host = Gtk::make_managed<Gtk::Label>(ChatGPTAnswerContent::citationLabel(card.url));
            host->set_xalign(0);
            host->set_ellipsize(Pango::EllipsizeMode::END);
            host->set_hexpand(true);
            host->add_css_class("mirl-chat-source-host");
            hostRow->append(*host);
            auto* external = Gtk::make_managed<TarnveldIcon>(MirlIcon::external, 9);
            external->set_valign(Gtk::Align::CENTER);
            hostRow->append(*external);
            auto* title = Gtk::make_managed<Gtk::Label>(card.title);
            title->set_xalign(0);
            title->set_wrap(true);
            title->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
            title->set_lines(2);
            title->set_ellipsize(Pango::EllipsizeMode::END);
            title->add_css_class("mirl-chat-source-title");
            label->append(*hostRow);
            label->append(*title);
            label->set_valign(Gtk::Align::START);
            // The card draws its surface over its whole area: the padding is the content's.
            label->set_margin(12);
            button->set_child(*label);
            button->set_size_request(210, 72);
            button->add_css_class("mirl-chat-source");
            setTooltipBeforeShown(*button, card.url);
            setAccessibleLabel(*button, chatSourceCardLabel(cards.positions[i], card.title));
            button->signal_clicked().connect([this, address = card.url] { view_.openLink(address); });
            p.grid.append(*button);
            p.cards.push_back(button);
        }
    }

    p.copyRow.set_visible(turn.complete && !turn.text.empty());
    p.copy.set_visible(p.copyRow.get_visible());
    p.copyIn.setShown(p.copyRow.get_visible(), animated);
    p.copyLabel.set_text(state_.copied ? "copied" : "copy answer");
    p.copyIcon->setIcon(state_.copied ? MirlIcon::check : MirlIcon::copy);

    p.errorBox.set_visible(turn.error.has_value());
    if (turn.error) {
        if (p.error.get_text().raw() != *turn.error) p.error.set_text(*turn.error);
        p.retry.set_sensitive(state_.canRetry);
        p.usage.set_visible(turn.provider == AIProvider::chatgpt);
        // The question as typed in the address bar: an address, or a search of the engine.
        if (p.searchQuery != turn.query) {
            p.searchQuery = turn.query;
            const auto& preferences = view_.window().application.preferences();
            auto url = resolveAddressInput(turn.query, std::nullopt, preferences.effectiveSearchEngine(),
                                           preferences.customSearchTemplate,
                                           view_.window().application.environment().topLevelDomains);
            p.searchAddress = url ? std::optional<std::string>(url->absoluteString()) : std::nullopt;
        }
        p.searchEngine.set_visible(p.searchAddress.has_value());
    }
    p.settled = true;
}

namespace {
template <typename T>
T& partsOf(const std::unique_ptr<T>& parts) {
    if (!parts) throw std::logic_error("the row isn’t built");
    return *parts;
}
}  // namespace

const Gtk::Label& ChatAnswerRow::question() const { return partsOf(parts_).question; }
Gtk::Button& ChatAnswerRow::editButton() { return partsOf(parts_).edit; }
Gtk::TextView* ChatAnswerRow::editor() const { return parts_ ? parts_->editor.get() : nullptr; }
Gtk::Button& ChatAnswerRow::cancelEditButton() { return partsOf(parts_).cancel; }
Gtk::Button& ChatAnswerRow::submitEditButton() { return partsOf(parts_).submit; }
const Gtk::Label& ChatAnswerRow::providerLine() const { return partsOf(parts_).providerName; }
const Gtk::Label& ChatAnswerRow::progress() const { return partsOf(parts_).progress; }
const Gtk::Label& ChatAnswerRow::sourceNote() const { return partsOf(parts_).note; }
ChatGPTAnswerBody& ChatAnswerRow::answer() { return partsOf(parts_).answer; }
const Gtk::Label& ChatAnswerRow::error() const { return partsOf(parts_).error; }
const Gtk::Box& ChatAnswerRow::errorBox() const { return partsOf(parts_).errorBox; }
const Gtk::Label& ChatAnswerRow::versionLabel() const { return partsOf(parts_).versionLabel; }
Gtk::Button& ChatAnswerRow::previousVersion() { return partsOf(parts_).previous; }
Gtk::Button& ChatAnswerRow::nextVersion() { return partsOf(parts_).next; }
Gtk::Button& ChatAnswerRow::copyButton() { return partsOf(parts_).copy; }
const Gtk::Label& ChatAnswerRow::copyLabel() const { return partsOf(parts_).copyLabel; }
Gtk::Button& ChatAnswerRow::retryButton() { return partsOf(parts_).retry; }
const Gtk::Label& ChatAnswerRow::usageLink() const { return partsOf(parts_).usage; }
Gtk::Button& ChatAnswerRow::searchEngineButton() { return partsOf(parts_).searchEngine; }
Gtk::Button& ChatAnswerRow::sourcesToggle() { return partsOf(parts_).sourcesToggle; }
ChatRowTransition& ChatAnswerRow::answerTransition() { return partsOf(parts_).answerIn; }
ChatHeightSpring& ChatAnswerRow::sourcesSpring() { return partsOf(parts_).gridSpring; }
std::vector<Gtk::Button*> ChatAnswerRow::sourceCards() const {
    return parts_ ? parts_->cards : std::vector<Gtk::Button*>{};
}

}  // namespace mirl
