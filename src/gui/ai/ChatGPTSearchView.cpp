#include "gui/ai/ChatGPTSearchView.h"

#include <gdkmm/display.h>
#include <giomm/appinfo.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/root.h>
#include <gtkmm/separator.h>

#include "core/ai/ChatGPTAnswerContent.h"
#include "core/ai/ChatSearchPresentation.h"
#include "core/ai/ChatSession.h"
#include "core/ai/ClaudeAccount.h"
#include "core/base/Url.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/ai/ChatApprovalViews.h"
#include "gui/ai/ChatArchiveControls.h"
#include "gui/ai/ChatConnectionRecovery.h"
#include "gui/ai/ChatModelMenu.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

namespace {

// How close to the end the transcript has to be to keep following a streaming answer.
constexpr double followDistance = 90;

void labelButton(Gtk::Button& button, const std::string& text, const std::string& accessible) {
    button.set_label(text);
    button.set_tooltip_text(accessible);
    setAccessibleLabel(button, accessible);
}

}  // namespace

ChatGPTSearchView::ChatGPTSearchView(BrowserWindowState& window, ChatSession& session)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), window_(window), session_(session) {
    installStyleSheet("css/chat.css");
    set_name("chatgpt-search");
    add_css_class("mirl-chat-search");
    set_hexpand(true);
    set_vexpand(true);

    header_.add_css_class("mirl-chat-header");
    header_.set_margin_start(28);
    header_.set_margin_end(28);
    header_.set_size_request(-1, 48);
    title_.set_text("ask mirl");
    title_.add_css_class("mirl-chat-header-title");
    title_.set_hexpand(true);
    title_.set_halign(Gtk::Align::START);
    header_.append(title_);
    if (auto* archive = window_.application.savedChats()) {
        archiveControls_ = std::make_unique<ChatArchiveControls>(window_, session_, *archive);
        header_.append(*archiveControls_);
    }
    labelButton(newSearch_, "new search", "new search");
    newSearch_.set_tooltip_text("start a new search");
    newSearch_.add_css_class("flat");
    newSearch_.signal_clicked().connect([this] {
        session_.startNewChat();
        expandedSources_.clear();
        draft_.grab_focus();
    });
    header_.append(newSearch_);
    append(header_);
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

    // The empty page: title, provider line and the examples or the way to connect.
    empty_.set_name("chat-empty-state");
    empty_.set_valign(Gtk::Align::CENTER);
    empty_.set_vexpand(true);
    empty_.set_margin_top(20);
    empty_.set_margin_bottom(20);
    emptyTitle_.set_text("search, with an answer");
    emptyTitle_.add_css_class("mirl-chat-empty-title");
    providerLine_.add_css_class("dim-label");
    empty_.append(emptyTitle_);
    empty_.append(providerLine_);
    examples_.set_halign(Gtk::Align::CENTER);
    examples_.set_margin_top(8);
    for (const char* question : {"how do passkeys work?", "what’s new in Linux?"}) {
        auto* chip = Gtk::make_managed<Gtk::Button>(question);
        chip->set_tooltip_text("use this question");
        chip->add_css_class("mirl-chat-chip");
        chip->signal_clicked().connect([this, text = std::string(question)] {
            session_.draft = text;
            draft_.grab_focus();
        });
        examples_.append(*chip);
    }
    empty_.append(examples_);
    connection_.add_css_class("mirl-chat-card");
    connection_.set_halign(Gtk::Align::CENTER);
    connection_.set_size_request(460, -1);
    connection_.set_margin_top(8);
    connectionText_.set_wrap(true);
    connectionText_.add_css_class("dim-label");
    connectionText_.set_halign(Gtk::Align::START);
    connection_.append(connectionText_);
    connect_.set_label("Continue with ChatGPT");
    connect_.set_halign(Gtk::Align::START);
    // Signing in comes with the ChatGPT client; until then there is nothing to connect to.
    connect_.set_sensitive(false);
    connection_.append(connect_);
    if (ChatGPTAccount* account = session_.settings().currentAccount()) {
        chatGPTConnection_ = std::make_unique<ChatGPTConnectionView>(
            *account, [this](const std::string& uri) { openLink(uri); });
        connection_.append(*chatGPTConnection_);
    }
    empty_.append(connection_);

    content_.set_margin_start(32);
    content_.set_margin_end(32);
    content_.set_margin_top(12);
    content_.set_margin_bottom(12);
    content_.set_size_request(-1, -1);
    content_.set_halign(Gtk::Align::FILL);
    content_.append(empty_);
    content_.append(rows_);
    scroller_.set_child(content_);
    scroller_.set_vexpand(true);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    append(scroller_);
    auto adjustment = scroller_.get_vadjustment();
    adjustment->signal_value_changed().connect([this, adjustment] {
        followsAnswer_ = adjustment->get_upper() - (adjustment->get_value() + adjustment->get_page_size()) <
                         followDistance;
    });
    // Streamed text makes the transcript taller: the end stays in view while it is followed.
    adjustment->signal_changed().connect([this, adjustment] {
        if (followsAnswer_) adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    });

    composer_.set_margin_start(32);
    composer_.set_margin_end(32);
    composer_.set_margin_top(10);
    composer_.set_margin_bottom(14);
    draft_.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    draft_.set_hexpand(true);
    draft_.set_accepts_tab(false);
    draft_.set_name("chat-draft");
    draft_.set_size_request(-1, 40);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            bool shift = (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
            if ((key == GDK_KEY_Return || key == GDK_KEY_KP_Enter) && !shift) {
                submitDraft();
                return true;
            }
            if (key == GDK_KEY_Escape) {
                if (auto root = get_root()) root->unset_focus();
                return true;
            }
            return false;
        },
        false);
    draft_.add_controller(keys);
    draft_.get_buffer()->signal_changed().connect([this] {
        if (writingDraft_) return;
        writingDraft_ = true;
        session_.draft = draft_.get_buffer()->get_text();
        writingDraft_ = false;
    });
    // The field's hint stands over it while it is empty and lets every click through.
    placeholder_.add_css_class("dim-label");
    placeholder_.set_halign(Gtk::Align::START);
    placeholder_.set_valign(Gtk::Align::START);
    placeholder_.set_can_target(false);
    draftOverlay_.set_child(draft_);
    draftOverlay_.add_overlay(placeholder_);
    draftOverlay_.set_hexpand(true);
    field_.append(draftOverlay_);
    // Under the field: the web-search chip, the model menu and the send button.
    webChip_.set_text("web search");
    webChip_.add_css_class("mirl-chat-web-chip");
    webChip_.add_css_class("dim-label");
    webChip_.set_valign(Gtk::Align::CENTER);
    controls_.append(webChip_);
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
    modelMenu_->set_hexpand(true);
    controls_.append(*modelMenu_);
    send_.set_valign(Gtk::Align::CENTER);
    send_.add_css_class("circular");
    send_.signal_clicked().connect([this] { sendOrStop(); });
    controls_.append(send_);
    // A chat whose provider went says so above the composer.
    recovery_ = std::make_unique<ChatConnectionRecovery>(session_, window_);
    composer_.append(*recovery_);
    auto* surface = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    surface->add_css_class("mirl-chat-composer");
    approvals_ = std::make_unique<ChatApprovalStack>(session_, 10);
    surface->append(*approvals_);
    surface->append(field_);
    surface->append(controls_);
    composer_.append(*surface);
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
    append(composer_);

    changes_ = session_.objectWillChange.connect([this] { refresh(); });
    // A Claude key added or removed changes what the page can send and whether it must say so.
    if (auto* claude = dynamic_cast<ClaudeAccount*>(window_.application.chatProviders().claude))
        claudeChanges_ = claude->objectWillChange.connect([this] { refresh(); });
    refresh();
    if (session_.turns.get().empty()) draft_.grab_focus();
}

ChatGPTSearchView::~ChatGPTSearchView() {
    changes_.disconnect();
    claudeChanges_.disconnect();
}

ChatChoiceStore ChatGPTSearchView::choiceStore() {
    return {[this] { return window_.preferences(); },
            [this](BrowserPreferences preferences) { window_.setPreferences(std::move(preferences)); },
            [this] { window_.scheduleSave(); }};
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

void ChatGPTSearchView::syncModelMenu() {
    const auto& settings = session_.settings();
    ChatModelMenuInput input;
    input.provider = session_.currentProvider();
    input.modelID = session_.chosenModelID();
    if (!input.modelID) input.modelID = settings.accountModelID(input.provider);
    input.automatic = chatProviderAutomatic(session_);
    input.reasoningEffort = settings.selectedReasoningEffort();
    input.chatGPTModels = settings.models(AIProvider::chatgpt);
    input.claudeModels = settings.models(AIProvider::claude);
    modelMenu_->update(input);
    modelMenu_->set_sensitive(!session_.searching.get());
}

bool ChatGPTSearchView::providerReady() const {
    return session_.settings().enabled() &&
           session_.settings().providerReady(session_.currentProvider(), std::nullopt);
}

ChatAnswerRow* ChatGPTSearchView::row(const Uuid& turnID) const {
    auto found = rowByTurn_.find(turnID);
    return found == rowByTurn_.end() ? nullptr : found->second.get();
}

void ChatGPTSearchView::submitDraft() {
    if (!canSendDraft(session_.draft.get(), providerReady(), session_.searching.get(), false)) return;
    followsAnswer_ = true;
    session_.send();
}

void ChatGPTSearchView::sendOrStop() {
    if (session_.searching.get()) {
        session_.stop(ChatSession::stoppedMessage);
        draft_.grab_focus();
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
            window_.openTab(Url::parse(address));
            return;
    }
}

void ChatGPTSearchView::toggleSources(const Uuid& turnID) {
    if (!expandedSources_.erase(turnID)) expandedSources_.insert(turnID);
    refresh();
}

void ChatGPTSearchView::syncDraft() {
    auto buffer = draft_.get_buffer();
    if (writingDraft_ || buffer->get_text().raw() == session_.draft.get()) return;
    writingDraft_ = true;
    buffer->set_text(session_.draft.get());
    writingDraft_ = false;
}

ChatToolApprovalView* ChatGPTSearchView::toolApproval() const { return approvals_->toolApproval(); }

PageReadApprovalView* ChatGPTSearchView::pageReadApproval() const { return approvals_->pageReadApproval(); }

void ChatGPTSearchView::syncRows() {
    const auto& turns = session_.turns.get();
    std::map<Uuid, std::unique_ptr<ChatAnswerRow>> kept;
    Gtk::Widget* previous = nullptr;
    for (const auto& turn : turns) {
        auto found = rowByTurn_.find(turn.id);
        std::unique_ptr<ChatAnswerRow> row;
        if (found != rowByTurn_.end()) {
            row = std::move(found->second);
            rowByTurn_.erase(found);
        } else {
            row = std::make_unique<ChatAnswerRow>(*this);
            rows_.append(*row);
        }
        row->update(turn, session_.versionPosition(turn.id), session_.canRetry(turn.id),
                    expandedSources_.contains(turn.id), copiedTurnID_ == turn.id);
        // Rows stay in the order of the transcript; one already in place is left alone, since a
        // move lays the whole transcript out again.
        if (row->get_prev_sibling() != previous) {
            if (previous)
                rows_.reorder_child_after(*row, *previous);
            else
                rows_.reorder_child_at_start(*row);
        }
        previous = row.get();
        kept.emplace(turn.id, std::move(row));
    }
    for (auto& gone : rowByTurn_) rows_.remove(*gone.second);
    rowByTurn_ = std::move(kept);
}

void ChatGPTSearchView::refresh() {
    recovery_->update();
    const bool hasTurns = !session_.turns.get().empty();
    const AIProvider provider = session_.currentProvider();
    const bool ready = providerReady();
    const bool chatGPTConnected = session_.settings().providerReady(AIProvider::chatgpt, std::nullopt);

    newSearch_.set_visible(hasTurns);
    if (archiveControls_) archiveControls_->update();
    empty_.set_visible(!hasTurns);
    if (!hasTurns) {
        providerLine_.set_text(chatProviderLine(provider));
        examples_.set_visible(ready);
        connection_.set_visible(!ready);
        // The connection panel stands for the text and the button where there is an account.
        connect_.set_visible(provider == AIProvider::chatgpt && !chatGPTConnection_);
        connectionText_.set_visible(provider != AIProvider::chatgpt || !chatGPTConnection_);
        if (chatGPTConnection_) chatGPTConnection_->set_visible(provider == AIProvider::chatgpt);
        if (provider == AIProvider::chatgpt)
            connectionText_.set_text("use your ChatGPT plan for answers and web sources");
        else if (provider == AIProvider::claude)
            connectionText_.set_text("connect Claude with an API key in intelligence settings.");
        else
            connectionText_.set_text("the on-device model isn’t available on this computer.");
    }
    content_.set_margin_top(hasTurns ? 28 : 12);
    syncRows();
    syncDraft();

    const bool searching = session_.searching.get();
    labelButton(send_, searching ? "■" : "↑", searching ? "stop answer" : "send question");
    send_.set_tooltip_text(searching ? "stop answer" : "send question (return)");
    send_.set_sensitive(searching || canSendDraft(session_.draft.get(), ready, false, false));
    footer_.set_text(chatComposerFooter(session_.draft.get(), provider, chatGPTConnected));
    usage_.set_visible(provider == AIProvider::chatgpt && chatGPTConnected);
    syncModelMenu();
    approvals_->sync();
    placeholder_.set_text(chatDraftPlaceholder(hasTurns));
    placeholder_.set_visible(session_.draft.get().empty());
    setAccessibleLabel(draft_, chatDraftPlaceholder(hasTurns));
    draft_.set_tooltip_text(chatDraftPlaceholder(hasTurns));
}

// ---- rows ----

ChatAnswerRow::ChatAnswerRow(ChatGPTSearchView& view)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10),
      view_(view),
      // Links in an answer open as the page decides, never through the desktop's handler.
      answer_(view.window(), false, [this](const std::string& address) { view_.openLink(address); }) {
    add_css_class("mirl-chat-row");
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    question_.add_css_class("mirl-chat-question");
    question_.set_wrap(true);
    question_.set_xalign(0);
    question_.set_hexpand(true);
    question_.set_selectable(true);
    top->append(question_);
    labelButton(previous_, "‹", "previous version");
    labelButton(next_, "›", "next version");
    previous_.add_css_class("flat");
    next_.add_css_class("flat");
    versionLabel_.add_css_class("dim-label");
    versions_.append(previous_);
    versions_.append(versionLabel_);
    versions_.append(next_);
    top->append(versions_);
    append(*top);
    append(answer_);
    error_.set_wrap(true);
    error_.set_xalign(0);
    error_.add_css_class("mirl-chat-error");
    append(error_);
    auto* sourcesHeader = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    sourcesTitle_.set_text("sources");
    sourcesTitle_.add_css_class("mirl-chat-sources-title");
    sourcesTitle_.set_hexpand(true);
    sourcesTitle_.set_xalign(0);
    sourcesHeader->append(sourcesTitle_);
    sourcesToggle_.add_css_class("flat");
    sourcesToggle_.add_css_class("mirl-chat-sources-toggle");
    sourcesToggle_.signal_clicked().connect([this] { view_.toggleSources(turnID_); });
    sourcesHeader->append(sourcesToggle_);
    sources_.append(*sourcesHeader);
    grid_.set_selection_mode(Gtk::SelectionMode::NONE);
    grid_.set_homogeneous(true);
    grid_.set_column_spacing(10);
    grid_.set_row_spacing(10);
    grid_.set_max_children_per_line(4);
    sources_.append(grid_);
    append(sources_);
    labelButton(copy_, "copy answer", "copy answer");
    labelButton(retry_, "retry", "retry answer");
    copy_.add_css_class("flat");
    retry_.add_css_class("flat");
    actions_.append(copy_);
    actions_.append(retry_);
    append(actions_);

    previous_.signal_clicked().connect([this] { view_.session().selectVersion(turnID_, -1); });
    next_.signal_clicked().connect([this] { view_.session().selectVersion(turnID_, 1); });
    retry_.signal_clicked().connect([this] { view_.session().retry(turnID_); });
    copy_.signal_clicked().connect([this] { view_.copyAnswer(turnID_); });
}

void ChatAnswerRow::update(const ChatTurn& turn, std::pair<std::size_t, std::size_t> version, bool canRetry,
                           bool sourcesExpanded, bool copied) {
    turnID_ = turn.id;
    ChatSourceCards cards = chatSourceCards(turn.citations, sourcesExpanded);
    sources_.set_visible(!turn.citations.empty());
    sourcesToggle_.set_visible(cards.toggleTitle.has_value());
    if (cards.toggleTitle) sourcesToggle_.set_label(*cards.toggleTitle);
    std::vector<std::string> shown;
    for (const auto& card : cards.visible) shown.push_back(card.url + ":" + std::to_string(card.start));
    if (shown != shownSources_) {
        shownSources_ = shown;
        while (auto* child = grid_.get_child_at_index(0)) grid_.remove(*child);
        cards_.clear();
        for (const auto& card : cards.visible) {
            auto* button = Gtk::make_managed<Gtk::Button>();
            auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
            auto* title = Gtk::make_managed<Gtk::Label>(card.title);
            title->set_xalign(0);
            title->set_ellipsize(Pango::EllipsizeMode::END);
            auto url = Url::parse(card.url);
            auto* host = Gtk::make_managed<Gtk::Label>(url && url->host() ? *url->host() : card.url);
            host->set_xalign(0);
            host->set_ellipsize(Pango::EllipsizeMode::END);
            host->add_css_class("dim-label");
            auto* hostRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            if (auto* favicons = view_.window().application.siteIcons(); favicons && url)
                hostRow->append(*Gtk::make_managed<ChatGPTSourceIcon>(view_.window(), *favicons, *url));
            host->set_hexpand(true);
            hostRow->append(*host);
            label->append(*title);
            label->append(*hostRow);
            button->set_child(*label);
            button->set_size_request(210, -1);
            button->add_css_class("mirl-chat-source");
            button->set_tooltip_text(card.url);
            setAccessibleLabel(*button, card.title);
            button->signal_clicked().connect([this, address = card.url] { view_.openLink(address); });
            grid_.append(*button);
            cards_.push_back(button);
        }
    }
    if (question_.get_text().raw() != turn.query) question_.set_text(turn.query);
    answer_.setTurn(turn);
    answer_.set_visible(!turn.text.empty());
    error_.set_visible(turn.error.has_value());
    if (turn.error && error_.get_text().raw() != *turn.error) error_.set_text(*turn.error);
    versions_.set_visible(version.second > 1);
    versionLabel_.set_text(chatVersionLabel(version));
    previous_.set_sensitive(version.first > 0);
    next_.set_sensitive(version.first + 1 < version.second);
    copy_.set_visible(turn.complete && !turn.text.empty());
    copy_.set_label(copied ? "copied" : "copy answer");
    retry_.set_visible(canRetry);
}

}  // namespace mirl
