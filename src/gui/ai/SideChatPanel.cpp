#include "gui/ai/SideChatPanel.h"

#include <gdk/gdkkeysyms.h>
#include <giomm/appinfo.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stringobject.h>

#include <algorithm>

#include "core/ai/ChatLinks.h"
#include "core/ai/ChatSearchPresentation.h"
#include "core/ai/ClaudeAccount.h"
#include "core/ai/SideChatAccess.h"
#include "core/ai/SideChatState.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/SideChatColumn.h"
#include "gui/ai/ChatApprovalViews.h"
#include "gui/ai/ChatGPTConnectionView.h"
#include "gui/ai/ClaudeConnectionView.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

namespace {

void labelButton(Gtk::Button& button, const std::string& text, const std::string& help) {
    button.set_label(text);
    button.set_tooltip_text(help);
    setAccessibleLabel(button, help);
    button.add_css_class("mirl-side-chat-control");
}

std::string bufferText(Gtk::TextView& view) {
    auto buffer = view.get_buffer();
    return buffer->get_text(buffer->begin(), buffer->end(), false);
}

// The context a page citation names among the turns: the page a question was asked on or one
// of its attached pages.
const TabChatContext* contextIn(const std::vector<ChatTurn>& turns, const Uuid& id) {
    for (const auto& turn : turns) {
        if (turn.context && turn.context->id == id) return &*turn.context;
        for (const auto& page : turn.attachedPages)
            if (page.id == id) return &page;
    }
    return nullptr;
}

}  // namespace

// ---- a turn ----

SideChatTurnRow::SideChatTurnRow(BrowserWindowState& window, std::function<void(const std::string&)> openLink)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 6), answer_(window, true, std::move(openLink)) {
    add_css_class("mirl-side-chat-turn");
    set_margin_start(14);
    set_margin_end(14);
    set_margin_top(10);
    set_margin_bottom(10);
    question_.add_css_class("mirl-side-chat-question");
    question_.set_wrap(true);
    question_.set_xalign(1);
    question_.set_halign(Gtk::Align::END);
    question_.set_selectable(true);
    answer_.add_css_class("mirl-side-chat-answer");
    progress_.add_css_class("mirl-side-chat-progress");
    progress_.set_xalign(0);
    error_.add_css_class("mirl-side-chat-error");
    error_.set_wrap(true);
    error_.set_xalign(0);
    model_.add_css_class("dim-label");
    model_.set_xalign(0);
    for (Gtk::Widget* part :
         std::initializer_list<Gtk::Widget*>{&question_, &answer_, &progress_, &sources_, &error_, &model_})
        append(*part);
}

void SideChatTurnRow::update(const ChatTurn& turn) {
    turnID_ = turn.id;
    question_.set_text(turn.query);
    answer_.setTurn(turn);
    answer_.set_visible(!turn.text.empty());
    const bool running = !turn.complete && !turn.error;
    progress_.set_text(answerPhaseText(turn.phase));
    setAccessibleLabel(progress_, answerPhaseText(turn.phase));
    progress_.set_visible(running);
    while (auto* chip = sources_.get_first_child()) sources_.remove(*chip);
    for (const auto& source : turn.sources) {
        auto* chip = Gtk::make_managed<Gtk::Label>();
        chip->set_markup("<a href=\"" + Glib::Markup::escape_text(source.url) + "\">" +
                         Glib::Markup::escape_text(source.title.empty() ? source.url : source.title) +
                         "</a>");
        chip->add_css_class("mirl-side-chat-source");
        chip->set_ellipsize(Pango::EllipsizeMode::END);
        chip->set_max_width_chars(18);
        chip->signal_activate_link().connect(
            [this](const Glib::ustring& uri) { return linkActivated_.emit(uri); }, false);
        sources_.append(*chip);
    }
    sources_.set_visible(!turn.sources.empty());
    error_.set_text(turn.error.value_or(""));
    error_.set_visible(turn.error.has_value());
    model_.set_text(turn.modelName.value_or(""));
    model_.set_visible(turn.complete && turn.modelName.has_value());
}

// ---- the panel ----

SideChatPanel::SideChatPanel(BrowserWindowState& window, BrowserTab& tab)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), window_(window), tab_(tab), state_(tab.sideChat()) {
    installStyleSheet("css/chat.css");
    installStyleSheet("css/side-chat.css");
    set_name("side-chat");
    add_css_class("mirl-side-chat");
    set_hexpand(true);
    set_vexpand(true);

    header_.add_css_class("mirl-side-chat-header");
    title_.set_text("ask mirl");
    title_.add_css_class("mirl-side-chat-title");
    title_.set_hexpand(true);
    title_.set_xalign(0);
    header_.append(title_);
    labelButton(summarize_, "tl;dr", "summarize page");
    summarize_.set_tooltip_text("summarize this page");
    summarize_.signal_clicked().connect([this] { window_.sideChat.summarizePage(); });
    labelButton(newChat_, "new chat", "new chat");
    newChat_.signal_clicked().connect([this] {
        if (state_.saveChat()) state_.startNewChat();
        focusComposer();
    });
    labelButton(close_, "\u2715", "close chat");
    close_.signal_clicked().connect([this] { window_.sideChat.close(&tab_); });
    for (Gtk::Button* button : {&summarize_, &newChat_, &close_}) header_.append(*button);
    append(header_);

    error_.add_css_class("mirl-side-chat-error");
    error_.set_wrap(true);
    error_.set_xalign(0);
    error_.set_margin_start(14);
    error_.set_margin_end(14);
    append(error_);

    // Before the first question: what to ask, or the form that connects the chat's provider.
    auto* emptyTitle = Gtk::make_managed<Gtk::Label>("what would you like to know?");
    emptyTitle->add_css_class("mirl-side-chat-empty-title");
    emptyTitle->set_xalign(0);
    auto* emptyText = Gtk::make_managed<Gtk::Label>("ask about this page, or start with a question.");
    emptyText->add_css_class("dim-label");
    emptyText->set_xalign(0);
    emptyText->set_wrap(true);
    empty_.append(*emptyTitle);
    empty_.append(*emptyText);
    empty_.set_margin_start(14);
    empty_.set_margin_end(14);
    empty_.set_margin_top(20);
    empty_.set_margin_bottom(8);
    if (auto* claude = dynamic_cast<ClaudeAccount*>(window_.application.chatProviders().claude)) {
        claudeConnection_ = std::make_unique<ClaudeConnectionView>(*claude);
        empty_.append(*claudeConnection_);
    }
    if (ChatGPTAccount* account = state_.session.settings().currentAccount()) {
        chatGPTConnection_ = std::make_unique<ChatGPTConnectionView>(
            *account, [this](const std::string& address) { openLink(address); });
        empty_.append(*chatGPTConnection_);
    }
    middle_.append(empty_);

    // The transcript builds only the rows on screen.
    turnIDs_ = Gtk::StringList::create({});
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row =
            Gtk::make_managed<SideChatTurnRow>(window_, [this](const std::string& uri) { openLink(uri); });
        row->linkActivated().connect([this](const std::string& uri) { return openLink(uri); });
        item->set_child(*row);
        item->set_activatable(false);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row = dynamic_cast<SideChatTurnRow*>(item->get_child());
        auto text = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
        if (!row || !text) return;
        auto id = Uuid::fromString(text->get_string().raw());
        for (const auto& turn : state_.session.turns.get())
            if (id && turn.id == *id) {
                row->update(turn);
                rows_[turn.id] = row;
            }
    });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row = dynamic_cast<SideChatTurnRow*>(item->get_child());
        if (!row) return;
        auto found = rows_.find(row->turnID());
        if (found != rows_.end() && found->second == row) rows_.erase(found);
    });
    list_.set_model(Gtk::NoSelection::create(turnIDs_));
    list_.set_factory(factory);
    list_.add_css_class("mirl-side-chat-transcript");
    scroller_.set_child(list_);
    scroller_.set_vexpand(true);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    middle_.append(scroller_);
    middle_.set_vexpand(true);
    append(middle_);

    // The composer: what is waiting for the user first, then the question.
    composer_.add_css_class("mirl-side-chat-composer");
    composer_.set_margin_start(10);
    composer_.set_margin_end(10);
    composer_.set_margin_bottom(10);
    labelButton(allowSharing_, "allow attachment sharing", "allow attachment sharing");
    allowSharing_.add_css_class("selected");
    allowSharing_.signal_clicked().connect([this] {
        state_.allowCloudSharing();
        focusComposer();
    });
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    labelButton(review_, "\U0001F512 review", "review");
    review_.signal_clicked().connect([this] {
        state_.submit(false);
        preview_.popup();
    });
    consent_.add_css_class("mirl-side-chat-consent");
    consent_.append(allowSharing_);
    consent_.append(*spacer);
    consent_.append(review_);
    composer_.append(consent_);
    summaryText_.set_text("page summary ready");
    summaryText_.add_css_class("dim-label");
    summaryText_.set_hexpand(true);
    summaryText_.set_xalign(0);
    labelButton(cancelSummary_, "cancel summary", "cancel summary");
    cancelSummary_.signal_clicked().connect([this] { state_.stop(); });
    summary_.append(summaryText_);
    summary_.append(cancelSummary_);
    composer_.append(summary_);
    approvals_ = std::make_unique<ChatApprovalStack>(state_.session, 8);
    composer_.append(*approvals_);

    previewText_.set_wrap(true);
    previewText_.set_max_width_chars(48);
    previewText_.set_selectable(true);
    previewText_.set_xalign(0);
    preview_.set_child(previewText_);
    preview_.set_parent(review_);
    preview_.set_autohide(true);

    surface_.add_css_class("mirl-side-chat-surface");
    draft_.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    draft_.set_accepts_tab(false);
    draft_.set_size_request(-1, 44);
    draft_.add_css_class("mirl-side-chat-draft");
    setAccessibleLabel(draft_, "question");
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType modifiers) {
            if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter) return false;
            if ((modifiers & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK) return false;
            if ((modifiers & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK)) !=
                Gdk::ModifierType{})
                return false;
            submitDraft();
            return true;
        },
        false);
    draft_.add_controller(keys);
    draft_.get_buffer()->signal_changed().connect([this] {
        if (writingDraft_) return;
        state_.session.draft = bufferText(draft_);
    });
    surface_.append(draft_);
    pageChip_.add_css_class("mirl-side-chat-chip");
    pageChip_.signal_clicked().connect([this] { state_.includePage = !state_.includePage.get(); });
    auto* controlsSpacer = Gtk::make_managed<Gtk::Box>();
    controlsSpacer->set_hexpand(true);
    send_.add_css_class("mirl-side-chat-send");
    send_.signal_clicked().connect([this] { sendOrStop(); });
    controls_.append(pageChip_);
    controls_.append(*controlsSpacer);
    controls_.append(send_);
    surface_.append(controls_);
    composer_.append(surface_);
    append(composer_);

    // Escape stops what runs, then closes the chat.
    auto escapeKeys = Gtk::EventControllerKey::create();
    escapeKeys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) { return key == GDK_KEY_Escape && escape(); }, false);
    add_controller(escapeKeys);

    connections_.push_back(state_.objectWillChange.connect([this] { refresh(); }));
    connections_.push_back(window_.sideChat.focusID.changed().connect([this] { focusComposer(); }));
    connections_.push_back(window_.application.objectWillChange.connect([this] { refresh(); }));
    refresh();
}

SideChatPanel::~SideChatPanel() {
    for (auto& connection : connections_) connection.disconnect();
    preview_.unparent();
}

SideChatTurnRow* SideChatPanel::row(const Uuid& turnID) const {
    auto found = rows_.find(turnID);
    return found != rows_.end() ? found->second : nullptr;
}

void SideChatPanel::focusComposer() { draft_.grab_focus(); }

void SideChatPanel::refresh() {
    const ChatSession& session = state_.session;
    const bool hasTurns = !session.turns->empty();
    const bool ready = session.settings().providerReady(session.currentProvider(), std::nullopt);
    summarize_.set_sensitive(window_.sideChat.canSummarizePage());
    newChat_.set_sensitive(hasTurns || state_.summaryPending.get());
    error_.set_text(state_.error.get().value_or(""));
    error_.set_visible(state_.error.get().has_value());
    empty_.set_visible(!hasTurns);
    if (claudeConnection_)
        claudeConnection_->set_visible(!ready && session.currentProvider() == AIProvider::claude);
    if (chatGPTConnection_)
        chatGPTConnection_->set_visible(!ready && session.currentProvider() == AIProvider::chatgpt);
    scroller_.set_visible(hasTurns);
    syncTurns();

    const std::string provider = sharingProviderName(session.currentProvider());
    allowSharing_.set_tooltip_text("allow sharing this chat\u2019s attachments with " + provider);
    consent_.set_visible(state_.needsCloudConsent());
    summary_.set_visible(state_.summaryPending.get());
    if (const auto& context = state_.preview.get()) {
        previewText_.set_text(context->title + "\n" + context->url + "\n\n" + context->text.substr(0, 2000));
    } else if (state_.error.get()) {
        previewText_.set_text(*state_.error.get());
    } else {
        previewText_.set_text(state_.includePage.get() ? "reading the page\u2026"
                                                       : "the current page is excluded.");
    }
    approvals_->sync();

    const std::string pageTitle = tab_.title.get().empty() ? "this page" : tab_.title.get();
    pageChip_.set_label(pageTitle);
    pageChip_.set_tooltip_text(state_.includePage.get() ? "leave this page out" : "include this page");
    setAccessibleLabel(pageChip_, "include this page");
    if (state_.includePage.get())
        pageChip_.add_css_class("selected");
    else
        pageChip_.remove_css_class("selected");
    pageChip_.set_visible(tab_.page.get() == BrowserPage::web && tab_.url.get().has_value());

    const bool busy = state_.busy();
    send_.set_label(busy ? "\u25A0" : "\u2191");
    send_.set_tooltip_text(busy ? "stop answer" : "send question (return)");
    setAccessibleLabel(send_, busy ? "stop answer" : "send question");
    send_.set_sensitive(busy || state_.canSend());
    draft_.set_editable(true);
    syncDraft();
}

void SideChatPanel::syncDraft() {
    const std::string& draft = state_.session.draft.get();
    if (bufferText(draft_) == draft) return;
    writingDraft_ = true;
    draft_.get_buffer()->set_text(draft);
    writingDraft_ = false;
}

void SideChatPanel::syncTurns() {
    const auto& turns = state_.session.turns.get();
    // Keeps the rows of the turns that stay; the list changes from the first turn that differs.
    guint common = 0;
    const guint shown = turnIDs_->get_n_items();
    while (common < shown && common < turns.size() &&
           turnIDs_->get_string(common).raw() == turns[common].id.toString())
        ++common;
    if (common != shown || common != turns.size()) {
        std::vector<Glib::ustring> added;
        for (std::size_t i = common; i < turns.size(); ++i) added.push_back(turns[i].id.toString());
        turnIDs_->splice(common, shown - common, added);
    }
    for (const auto& turn : turns)
        if (auto* shownRow = row(turn.id)) shownRow->update(turn);
    // A running answer keeps the end of the transcript in view.
    if (state_.session.searching.get() && !turns.empty()) {
        auto adjustment = scroller_.get_vadjustment();
        adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    }
}

ChatToolApprovalView* SideChatPanel::toolApproval() const { return approvals_->toolApproval(); }

PageReadApprovalView* SideChatPanel::pageReadApproval() const { return approvals_->pageReadApproval(); }

void SideChatPanel::submitDraft() {
    state_.session.draft = bufferText(draft_);
    if (state_.canSend()) state_.submit(true);
}

void SideChatPanel::sendOrStop() {
    if (state_.busy()) {
        state_.stop();
        focusComposer();
        return;
    }
    submitDraft();
}

bool SideChatPanel::escape() {
    if (state_.busy()) {
        state_.stop();
        return true;
    }
    window_.sideChat.close(&tab_);
    return true;
}

bool SideChatPanel::openLink(const std::string& address) {
    switch (sideChatLinkAction(address)) {
        case SideChatLinkAction::contextPreview: {
            if (const TabChatContext* context =
                    contextIn(state_.session.turns.get(), *chatContextID(address))) {
                previewText_.set_text(context->title + "\n" + context->url + "\n\n" +
                                      context->text.substr(0, 2000));
                preview_.popup();
            }
            return true;
        }
        case SideChatLinkAction::openExternally:
            try {
                Gio::AppInfo::launch_default_for_uri(address);
            } catch (const Glib::Error&) {
                // No handler for web pages: nothing opens, as for any other link it can't open.
            }
            return true;
        case SideChatLinkAction::openTab:
            window_.openTab(Url::parse(address), std::nullopt, false, nullptr, false);
            return true;
        case SideChatLinkAction::ignore:
            return true;
    }
    return true;
}

// ---- the lock screen ----

SideChatAccessPanel::SideChatAccessPanel(BrowserWindowState& window, BrowserTab& tab)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      window_(window),
      tab_(tab),
      access_(window.application.sideChatAccess()) {
    installStyleSheet("css/side-chat.css");
    set_name("side-chat-area");
    set_hexpand(true);
    set_vexpand(true);
    lock_.add_css_class("mirl-side-chat");
    lock_.add_css_class("mirl-side-chat-lock");
    lock_.set_hexpand(true);
    lock_.set_vexpand(true);
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    labelButton(lockClose_, "\u2715", "close chat");
    lockClose_.signal_clicked().connect([this] { window_.sideChat.close(&tab_); });
    top->append(*space);
    top->append(lockClose_);
    lock_.append(*top);
    auto* upper = Gtk::make_managed<Gtk::Box>();
    upper->set_vexpand(true);
    lock_.append(*upper);
    auto* icon = Gtk::make_managed<Gtk::Label>("\U0001F512");
    icon->add_css_class("mirl-side-chat-lock-icon");
    lock_.append(*icon);
    auto* text = Gtk::make_managed<Gtk::Label>("side chat is locked");
    text->add_css_class("mirl-side-chat-lock-title");
    lock_.append(*text);
    unlock_.add_css_class("suggested-action");
    unlock_.set_halign(Gtk::Align::CENTER);
    unlock_.signal_clicked().connect([this] {
        access_.unlock(window_.application.preferences().effectiveRequireSideChatPassword(), [](bool) {});
    });
    lock_.append(unlock_);
    lockError_.add_css_class("dim-label");
    lockError_.add_css_class("caption");
    lock_.append(lockError_);
    auto* lower = Gtk::make_managed<Gtk::Box>();
    lower->set_vexpand(true);
    lock_.append(*lower);
    append(lock_);
    connections_.push_back(access_.objectWillChange.connect([this] { refresh(); }));
    connections_.push_back(window_.application.objectWillChange.connect([this] { refresh(); }));
    refresh();
}

SideChatAccessPanel::~SideChatAccessPanel() {
    for (auto& connection : connections_) connection.disconnect();
}

void SideChatAccessPanel::refresh() {
    const bool locked =
        window_.application.preferences().effectiveRequireSideChatPassword() && !access_.unlocked.get();
    lock_.set_visible(locked);
    const bool asking = access_.authenticating.get();
    unlock_.set_label(asking ? "unlocking\u2026" : "unlock side chat");
    setAccessibleLabel(unlock_, "unlock side chat");
    unlock_.set_sensitive(!asking);
    lockError_.set_text(access_.error.get().value_or(""));
    lockError_.set_visible(access_.error.get().has_value());
    if (locked) {
        if (panel_) {
            remove(*panel_);
            panel_.reset();
        }
        return;
    }
    if (!panel_) {
        panel_ = std::make_unique<SideChatPanel>(window_, tab_);
        append(*panel_);
    }
}

// ---- the resize handle ----

SideChatResizeHandle::SideChatResizeHandle(BrowserWindowState& window) : window_(window) {
    set_name("side-chat-resize");
    set_size_request(static_cast<int>(SideChatColumn::handleWidth), -1);
    set_cursor(Gdk::Cursor::create("ew-resize"));
    set_focusable(true);
    setAccessibleLabel(*this, "chat width");
    auto drag = Gtk::GestureDrag::create();
    drag->signal_drag_update().connect([this](double x, double) {
        if (!startWidth_) startWidth_ = window_.sideChat.width.get();
        window_.sideChat.width = draggedSideChatWidth(*startWidth_, x);
    });
    drag->signal_drag_end().connect([this](double, double) { startWidth_.reset(); });
    add_controller(drag);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            // Left widens the column, as a drag to the left does.
            if (key != GDK_KEY_Left && key != GDK_KEY_Right) return false;
            double step = key == GDK_KEY_Left ? SideChatColumn::step : -SideChatColumn::step;
            window_.sideChat.width = clampedSideChatWidth(window_.sideChat.width.get() + step);
            return true;
        },
        false);
    add_controller(keys);
}

void SideChatResizeHandle::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float width = static_cast<float>(get_width()), height = static_cast<float>(get_height());
    // A grey that reads on the light and the dark surface alike.
    const GdkRGBA fill{0.5f, 0.5f, 0.5f, 0.25f};
    const graphene_rect_t bar = GRAPHENE_RECT_INIT(width / 2 - 1, height / 2 - 14, 2, 28);
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &bar, 1);
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &rounded);
    gtk_snapshot_append_color(snapshot->gobj(), &fill, &bar);
    gtk_snapshot_pop(snapshot->gobj());
}

}  // namespace mirl
