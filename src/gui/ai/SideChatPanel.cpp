/*
 * Draws the chat beside a tab: the question and answer rows, the panel with its composer, the lock
 * screen and the handle that resizes the column. SideChatAccessPanel creates and destroys the
 * SideChatPanel as the lock changes. The panel sends user actions to SideChatState, whose change
 * signal runs refresh() at once, while changes of the application, tab and window are scheduled
 * through update_. Rows hold a turn from update() but get widgets in build(). Several parts keep a
 * string describing what they last showed and rebuild their widgets just when that string changes.
 */
#include "gui/ai/SideChatPanel.h"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/clipboard.h>
#include <giomm/appinfo.h>
#include <giomm/menu.h>
#include <glibmm/datetime.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/expander.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/picture.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/spinner.h>

#include <algorithm>

#include "core/ai/tab/TabChat.h"
#include "core/ai/AIAvailability.h"
#include "core/ai/ChatArchive.h"
#include "core/ai/ChatGPTAnswerContent.h"
#include "core/ai/ChatLinks.h"
#include "core/ai/ChatSearchPresentation.h"
#include "core/ai/ClaudeAccount.h"
#include "core/ai/PageEvidencePresentation.h"
#include "core/ai/SideChatAccess.h"
#include "core/ai/SideChatComposer.h"
#include "core/ai/SideChatState.h"
#include "core/base/GLibHandle.h"
#include "core/profiles/ProfileTint.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/SideChatColumn.h"
#include "gui/ai/ChatApprovalViews.h"
#include "gui/ai/ChatArchiveControls.h"
#include "gui/ai/ChatConnectionRecovery.h"
#include "gui/ai/ChatGPTConnectionView.h"
#include "gui/ai/ClaudeConnectionView.h"
#include "gui/ai/FittedPicture.h"
#include "gui/ai/PagePreviews.h"
#include "gui/ai/SavedChatHistory.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ChosenFiles.h"
#include "gui/windows/WindowSheets.h"

namespace mirl {

namespace {

// The least height the transcript keeps while approval cards wait under it: its top padding,
// a few lines of the answer and the 28-point edge that fades it out.
constexpr int transcriptMinimumHeight = 120;

// The help text becomes the accessible name too, because a visible text such as "tl;dr" says
// little when read aloud.
void labelButton(Gtk::Button& button, const std::string& text, const std::string& help) {
    button.set_label(text);
    button.set_tooltip_text(help);
    setAccessibleLabel(button, help);
    button.add_css_class("mirl-side-chat-control");
}

// An icon has no text to read out, so the accessible label is passed separately from the tooltip.
void iconButton(Gtk::Button& button, MirlIcon icon, double size, const std::string& help,
                const std::string& label) {
    button.set_child(*Gtk::make_managed<TarnveldIcon>(icon, size, 220));
    button.set_tooltip_text(help);
    setAccessibleLabel(button, label);
    button.set_has_frame(false);
    button.set_size_request(28, 28);
    button.add_css_class("mirl-side-chat-control");
    button.add_css_class("mirl-side-chat-icon");
}

void statusLabel(Gtk::Label& label, const char* css) {
    label.set_xalign(0);
    label.set_wrap(true);
    // Long words may break anywhere, so a status text never widens the column.
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label.add_css_class("dim-label");
    label.add_css_class(css);
}

// The context a page citation names among the turns: the page a question was asked on or one
// of its attached pages.
const TabChatContext* contextIn(const std::vector<ChatTurn>& turns, const Uuid& id) {
    // Searches from the oldest turn and returns the first match. The pointer leads into the turns,
    // so it holds just until they change; callers use it at once. An unknown id gives null.
    for (const auto& turn : turns) {
        if (turn.context && turn.context->id == id) return &*turn.context;
        for (const auto& page : turn.attachedPages)
            if (page.id == id) return &page;
    }
    return nullptr;
}

// The same lifetime applies to this pointer: it points into the given turns and is null when no
// turn has that screenshot.
const TabChatCapture* captureIn(const std::vector<ChatTurn>& turns, const Uuid& id) {
    for (const auto& turn : turns)
        if (turn.capture && turn.capture->id == id) return &*turn.capture;
    return nullptr;
}

// Text the user can select in a popover. It takes no keyboard focus: GTK 4.8 asserts when a
// popover that opens hands its focus to a selectable label in a scrolled area.
void selectableText(Gtk::Label& label) {
    label.set_selectable(true);
    label.set_focusable(false);
}

// A scrolling area for text of at most `maxHeight` points.
Gtk::ScrolledWindow* scrollingText(Gtk::Widget& content, int maxHeight) {
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_child(content);
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // Short text takes its natural height; from maxHeight on, it scrolls.
    scroller->set_propagate_natural_height(true);
    scroller->set_max_content_height(maxHeight);
    return scroller;
}

}  // namespace

// ---- a turn ----

struct SideChatTurnRow::Parts {
    // A row's widgets sit together here so that a row far from view can do without them: parts_
    // stays null until build() makes the whole set.
    explicit Parts(std::function<void(const std::string&)> openLink) : progress(std::move(openLink)) {}

    // The ids of what the attachments box was last built from; see fillAttachments().
    std::string attachmentsShown;
    Gtk::Label question;
    Gtk::Box attachments{Gtk::Orientation::VERTICAL, 4};
    Gtk::Label webQuery;
    Gtk::Box answerSlot{Gtk::Orientation::VERTICAL, 0};
    // Null until the turn has some answer text.
    std::unique_ptr<ChatGPTAnswerBody> answer;
    Gtk::Label pageReadStatus;
    Gtk::Label captureStatus;
    LiveAnswerProgress progress;
    Gtk::Label error;
    Gtk::Button retry;
    Gtk::Box actions{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Button copy;
    // Kept apart from its button because fill() swaps the icon in place after a copy.
    std::unique_ptr<TarnveldIcon> copyIcon;
    Gtk::Label model;
};

SideChatTurnRow::SideChatTurnRow(BrowserWindowState& window, Actions actions)
    : ChatTranscriptRow(Gtk::Orientation::VERTICAL, 12), window_(window), callbacks_(std::move(actions)) {
    add_css_class("mirl-side-chat-turn");
    // The two side margins of 14 add up to the 28 that rowWidth() takes off.
    set_margin_start(14);
    set_margin_end(14);
    set_margin_top(10);
    set_margin_bottom(10);
}

// Defaulted here, after Parts is defined, since destroying parts_ needs the complete type.
SideChatTurnRow::~SideChatTurnRow() = default;

// These accessors dereference parts_, so the row must have been built; SideChatPanel::row() hands
// out built rows only. answer() may still be null while there is no text.
Gtk::Label& SideChatTurnRow::question() { return parts_->question; }
ChatGPTAnswerBody* SideChatTurnRow::answer() { return parts_->answer.get(); }
LiveAnswerProgress& SideChatTurnRow::progress() { return parts_->progress; }
Gtk::Label& SideChatTurnRow::error() { return parts_->error; }
Gtk::Button& SideChatTurnRow::retryButton() { return parts_->retry; }
Gtk::Box& SideChatTurnRow::answerActions() { return parts_->actions; }
Gtk::Button& SideChatTurnRow::copyButton() { return parts_->copy; }
Gtk::Label& SideChatTurnRow::modelName() { return parts_->model; }
Gtk::Box& SideChatTurnRow::attachments() { return parts_->attachments; }

// The estimate covers the content; the row's own margins of 10 above and 10 below are added here.
double SideChatTurnRow::heightBeforeLayout(double width) const {
    return estimatedHeight(width) + get_margin_top() + get_margin_bottom();
}

double SideChatTurnRow::estimatedHeight(double width) const {
    // Counts what went with the question: a turn with its page, two images and a screenshot has 4
    // things, which adds 96 points to the estimate.
    std::size_t attached = turn_.attachedPages.size() + turn_.images.size() + (turn_.context ? 1 : 0) +
                           (turn_.capture ? 1 : 0) + (turn_.documents ? turn_.documents->size() : 0);
    // A line for each thing that went with the question.
    return chatRowHeightEstimate(turn_.query.size(), turn_.text.size(), 0, turn_.error.has_value(), width) +
           24 * static_cast<double>(attached);
}

// An unbuilt row just remembers the turn; build() shows the latest one later. A built row is
// brought up to date right away.
void SideChatTurnRow::update(const ChatTurn& turn, bool copied, bool canRetry) {
    turn_ = turn;
    copied_ = copied;
    canRetry_ = canRetry;
    if (parts_) fill();
}

// Makes the widgets once; a second call does nothing. The order of the list near the end is the
// order on screen.
void SideChatTurnRow::build() {
    if (parts_) return;
    // syncTurns() gave the unbuilt row an estimated height as its size request. Dropping it lets
    // the real content decide; otherwise a short turn would keep too much room.
    set_size_request(-1, -1);
    parts_ = std::make_unique<Parts>(callbacks_.openLink);
    Parts& p = *parts_;
    p.question.add_css_class("mirl-side-chat-question");
    p.question.set_wrap(true);
    p.question.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    p.question.set_xalign(0);
    // The question sits at the end side, and the margin of 28 at its start keeps a long one from
    // filling the whole width.
    p.question.set_halign(Gtk::Align::END);
    p.question.set_margin_start(28);
    p.question.set_selectable(true);
    p.webQuery.add_css_class("mirl-side-chat-note");
    p.webQuery.add_css_class("dim-label");
    p.webQuery.set_xalign(0);
    p.webQuery.set_wrap(true);
    statusLabel(p.pageReadStatus, "mirl-side-chat-status");
    statusLabel(p.captureStatus, "mirl-side-chat-status");
    p.error.add_css_class("mirl-side-chat-error");
    p.error.set_wrap(true);
    p.error.set_xalign(0);
    p.error.set_selectable(true);
    p.retry.set_label("retry");
    setAccessibleLabel(p.retry, "retry");
    p.retry.set_halign(Gtk::Align::START);
    // The id is read from turn_ at the click, so the button acts on the turn the row holds then.
    p.retry.signal_clicked().connect([this] {
        if (callbacks_.retry) callbacks_.retry(turn_.id);
    });
    p.copyIcon = std::make_unique<TarnveldIcon>(MirlIcon::copy, 14, 220);
    p.copy.set_child(*p.copyIcon);
    p.copy.set_has_frame(false);
    p.copy.set_size_request(28, 28);
    p.copy.add_css_class("mirl-side-chat-control");
    p.copy.set_tooltip_text("copy answer");
    setAccessibleLabel(p.copy, "copy answer");
    p.copy.signal_clicked().connect([this] {
        if (callbacks_.copy) callbacks_.copy(turn_.id);
    });
    // An expanding empty box pushes the model's name to the far end of the action row.
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    p.model.add_css_class("mirl-side-chat-model");
    p.model.set_single_line_mode(true);
    p.model.set_ellipsize(Pango::EllipsizeMode::END);
    p.actions.append(p.copy);
    p.actions.append(*space);
    p.actions.append(p.model);
    for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{
             &p.question, &p.attachments, &p.webQuery, &p.answerSlot, &p.pageReadStatus, &p.captureStatus,
             &p.progress, &p.error, &p.retry, &p.actions})
        append(*part);
    // shown_ is still empty on the first build, so this pass fills everything.
    fill();
}

// Writes the stored turn into the widgets. It needs parts_, so it is called from build() and, for
// a built row, from update().
void SideChatTurnRow::fill() {
    // Syncing visits the rows of the whole chat on each refresh; this lets a finished turn cost
    // one comparison.
    if (shown_ && *shown_ == turn_ && copied_ == copiedShown_ && canRetry_ == canRetryShown_) return;
    shown_ = turn_;
    copiedShown_ = copied_;
    canRetryShown_ = canRetry_;
    Parts& p = *parts_;
    const ChatTurn& turn = turn_;
    // Setting a label's text clears the user's selection in it, so an unchanged question is left
    // alone while the answer streams.
    if (p.question.get_text().raw() != turn.query) p.question.set_text(turn.query);
    fillAttachments();

    p.webQuery.set_text(turn.webQuery ? "\u2315 " + *turn.webQuery : "");
    p.webQuery.set_visible(turn.webQuery.has_value());
    // The answer view is made when there is an answer to show.
    if (!p.answer && !turn.text.empty()) {
        p.answer = std::make_unique<ChatGPTAnswerBody>(window_, true, callbacks_.openLink);
        p.answer->add_css_class("mirl-side-chat-answer");
        p.answerSlot.append(*p.answer);
    }
    // Once made, the answer view stays; a turn whose text becomes empty merely hides its slot.
    if (p.answer) p.answer->setTurn(turn);
    p.answerSlot.set_visible(!turn.text.empty());
    p.pageReadStatus.set_text(turn.pageReadStatus.value_or(""));
    p.pageReadStatus.set_visible(turn.pageReadStatus.has_value());
    p.captureStatus.set_text(turn.captureStatus.value_or(""));
    p.captureStatus.set_visible(turn.captureStatus.has_value());
    // A turn counts as running until it is complete or has an error. The progress line is updated
    // just in that time and hidden afterwards, keeping its last content.
    const bool running = !turn.complete && !turn.error;
    if (running) p.progress.update(turn, tintColor(window_.selectedProfileRecord()));
    p.progress.set_visible(running);
    p.error.set_text(turn.error.value_or(""));
    p.error.set_visible(turn.error.has_value());
    p.retry.set_visible(turn.error.has_value());
    // The retry button shows for a failed turn in either case, but can be pressed only when the
    // session allows that turn to run again.
    p.retry.set_sensitive(canRetry_);
    // Copying waits for a complete answer, so a half-written one has no copy button.
    p.actions.set_visible(!turn.text.empty() && turn.complete);
    p.copyIcon->setIcon(copied_ ? MirlIcon::check : MirlIcon::copy);
    p.copy.set_tooltip_text(copied_ ? "copied" : "copy answer");
    p.model.set_text(turn.modelName.value_or(""));
    p.model.set_visible(turn.modelName.has_value());
}

void SideChatTurnRow::fillAttachments() {
    Parts& p = *parts_;
    const ChatTurn& turn = turn_;
    // What went with the question changes only when it is sent: rebuilt only then.
    std::string shown = turn.id.toString();
    if (turn.context) shown += turn.context->id.toString();
    for (const auto& page : turn.attachedPages) shown += page.id.toString();
    if (turn.documents)
        for (const auto& document : *turn.documents) shown += document.id.toString();
    for (const auto& image : turn.images) shown += image.id.toString();
    if (turn.capture) shown += turn.capture->id.toString();
    if (shown != p.attachmentsShown) {
        p.attachmentsShown = shown;
        while (auto* child = p.attachments.get_first_child()) p.attachments.remove(*child);
        // Used for the question's own page and for the attached pages, so both look and behave
        // alike.
        auto reference = [this, &p](const TabChatContext& context) {
            auto* button = Gtk::make_managed<Gtk::Button>();
            button->set_has_frame(false);
            button->add_css_class("mirl-side-chat-reference");
            auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
            label->append(*Gtk::make_managed<TarnveldIcon>(pageContextReferenceIcon(context), 11));
            auto* text = Gtk::make_managed<Gtk::Label>(pageContextReferenceTitle(context));
            text->set_ellipsize(Pango::EllipsizeMode::END);
            label->append(*text);
            button->set_child(*label);
            button->set_tooltip_text(pageContextReferenceHelp);
            setAccessibleLabel(*button, pageContextReferenceTitle(context));
            // The context is captured by value, because turn_ is overwritten by the next update()
            // while the button stays.
            button->signal_clicked().connect([this, context] {
                if (callbacks_.showContext) callbacks_.showContext(context);
            });
            p.attachments.append(*button);
        };
        if (turn.context) reference(*turn.context);
        for (const auto& page : turn.attachedPages) reference(page);
        if (turn.documents)
            for (const auto& document : *turn.documents) {
                auto* button = Gtk::make_managed<Gtk::Button>();
                button->set_has_frame(false);
                button->add_css_class("mirl-side-chat-reference");
                auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
                label->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::document, 11));
                auto* text = Gtk::make_managed<Gtk::Label>(document.name);
                // Cutting a file name in the middle keeps both its beginning and its ending
                // readable.
                text->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
                label->append(*text);
                button->set_child(*label);
                button->set_tooltip_text("preview attached file");
                setAccessibleLabel(*button, document.name);
                button->signal_clicked().connect([this, document] {
                    if (callbacks_.showDocument) callbacks_.showDocument(document);
                });
                p.attachments.append(*button);
            }
        for (const auto& image : turn.images) {
            // An image that doesn't decode shows nothing.
            auto texture = decodedTexture(image.jpeg);
            if (!texture) continue;
            auto* picture = Gtk::make_managed<FittedPicture>(texture, 120);
            picture->add_css_class("mirl-side-chat-thumbnail");
            setAccessibleLabel(*picture, image.name);
            p.attachments.append(*picture);
        }
        if (turn.capture) {
            auto* button = Gtk::make_managed<Gtk::Button>();
            button->set_has_frame(false);
            button->add_css_class("mirl-side-chat-reference");
            auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
            label->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::camera, 11));
            auto* text = Gtk::make_managed<Gtk::Label>("screenshot \u00b7 " + turn.capture->title);
            text->set_ellipsize(Pango::EllipsizeMode::END);
            label->append(*text);
            button->set_child(*label);
            button->set_tooltip_text("view the screenshot shared for this answer");
            setAccessibleLabel(*button, "screenshot \u00b7 " + turn.capture->title);
            // The button keeps its own copy of the screenshot, independent of the turn that
            // carried it.
            button->signal_clicked().connect([this, capture = *turn.capture] {
                if (callbacks_.showCapture) callbacks_.showCapture(capture);
            });
            p.attachments.append(*button);
        }
    }
    // Asks the box itself rather than the turn: if the question had nothing but images that didn't
    // decode, no empty gap is left.
    p.attachments.set_visible(p.attachments.get_first_child() != nullptr);
}

// ---- the panel ----

SideChatPanel::SideChatPanel(BrowserWindowState& window, BrowserTab& tab)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      window_(window),
      tab_(tab),
      state_(TabChat::sideChatOf(tab)),
      send_([this] { sendOrStop(); }) {
    installStyleSheet("css/chat.css");
    installStyleSheet("css/side-chat.css");
    set_name("side-chat");
    add_css_class("mirl-side-chat");
    set_hexpand(true);
    set_vexpand(true);

    // The header: the title, then summarize, saved chats, new chat and close.
    header_.add_css_class("mirl-side-chat-header");
    title_.set_text("ask mirl");
    title_.add_css_class("mirl-side-chat-title");
    title_.set_hexpand(true);
    title_.set_xalign(0);
    header_.append(title_);
    labelButton(summarize_, "tl;dr", "summarize page");
    // Replaces the tooltip that labelButton() just set; the accessible name "summarize page"
    // stays.
    summarize_.set_tooltip_text("summarize this page");
    summarize_.set_has_frame(false);
    summarize_.signal_clicked().connect([this] { window_.sideChat.summarizePage(); });
    header_.append(summarize_);
    history_.set_child(*Gtk::make_managed<TarnveldIcon>(MirlIcon::history, 16, 220));
    history_.set_tooltip_text("saved chats");
    setAccessibleLabel(history_, "saved chats");
    history_.set_has_frame(false);
    history_.set_always_show_arrow(false);
    history_.add_css_class("mirl-side-chat-control");
    history_.add_css_class("mirl-side-chat-icon");
    historyPopover_.set_position(Gtk::PositionType::BOTTOM);
    history_.set_popover(historyPopover_);
    // The list is made when the popover shows and dropped when it closes, so a closed popover has
    // no list that follows the archive.
    historyPopover_.signal_show().connect([this] { showHistory(); });
    historyPopover_.signal_closed().connect([this] {
        // The popover lets go of the list before the list is destroyed; the reverse would destroy
        // a widget that still has a parent.
        historyPopover_.unset_child();
        historyList_.reset();
    });
    header_.append(history_);
    iconButton(newChat_, MirlIcon::newChat, 16, "new chat", "new chat");
    newChat_.signal_clicked().connect([this] {
        // The new chat starts only when saveChat() reports success; otherwise the present one
        // stays. The field gets the keyboard in both cases.
        if (state_.saveChat()) state_.startNewChat();
        focusComposer();
    });
    iconButton(close_, MirlIcon::close, 14, "close chat", "close chat");
    close_.signal_clicked().connect([this] { window_.sideChat.close(&tab_); });
    header_.append(newChat_);
    header_.append(close_);
    append(header_);

    error_.add_css_class("mirl-side-chat-archive-error");
    error_.add_css_class("dim-label");
    error_.set_wrap(true);
    error_.set_xalign(0);
    error_.set_margin_start(16);
    error_.set_margin_end(16);
    error_.set_margin_bottom(8);
    append(error_);

    // Before the first question: what to ask, or the form that connects the chat's provider.
    auto* emptyTitle = Gtk::make_managed<Gtk::Label>("what would you like to know?");
    emptyTitle->add_css_class("mirl-side-chat-empty-title");
    emptyTitle->set_xalign(0);
    emptyTitle->set_wrap(true);
    auto* emptyText = Gtk::make_managed<Gtk::Label>("ask about this page, or start with a question.");
    emptyText->add_css_class("dim-label");
    emptyText->add_css_class("mirl-side-chat-empty-text");
    emptyText->set_xalign(0);
    emptyText->set_wrap(true);
    empty_.append(*emptyTitle);
    empty_.append(*emptyText);
    empty_.set_margin_start(14);
    empty_.set_margin_end(14);
    empty_.set_margin_top(20);
    empty_.set_margin_bottom(8);
    // The connection form exists only when the provider is a ClaudeAccount, so refresh() has to
    // check the pointer before using it. The other form below depends in the same way on a current
    // account.
    if (auto* claude = dynamic_cast<ClaudeAccount*>(window_.application.chatProviders().claude)) {
        claudeConnection_ = std::make_unique<ClaudeConnectionView>(*claude);
        empty_.append(*claudeConnection_);
    }
    if (ChatGPTAccount* account = state_.session.settings().currentAccount()) {
        chatGPTConnection_ = std::make_unique<ChatGPTConnectionView>(
            *account, [this](const std::string& address) { openLink(address); });
        empty_.append(*chatGPTConnection_);
    }
    statusLabel(unavailable_, "mirl-side-chat-unavailable");
    empty_.append(unavailable_);
    middle_.append(empty_);

    // The transcript builds a row only when it comes near the visible part.
    transcript_.rows().add_css_class("mirl-side-chat-transcript");
    transcript_.rows().set_valign(Gtk::Align::START);
    transcript_.set_child(transcript_.rows());
    transcript_.setRowWidth([this] { return rowWidth(); });
    // Building a row replaces its estimated height with the real one, which moves the end of the
    // list; the view has to catch up with it.
    transcript_.setAfterBuild([this] { followAnswer(); });
    // Waiting approval cards take the room they need from the transcript, but leave it a few
    // lines of the answer above its fading edge.
    transcript_.set_min_content_height(transcriptMinimumHeight);
    middle_.append(transcript_);
    middle_.set_vexpand(true);
    append(middle_);

    // The composer: the reconnection prompt and the approval cards first, then the surface
    // with the attachments, the question and the control row, then the status lines.
    composer_.add_css_class("mirl-side-chat-composer");
    composer_.set_margin_start(10);
    composer_.set_margin_end(10);
    composer_.set_margin_top(4);
    composer_.set_margin_bottom(10);
    recovery_ = std::make_unique<ChatConnectionRecovery>(state_.session, window_);
    composer_.append(*recovery_);
    // The cards keep their whole height while it fits; past that they scroll among themselves,
    // so the question field stays in the window.
    approvals_ = std::make_unique<ChatApprovalStack>(state_.session, 10);
    approvalScroller_ = std::make_unique<ChatApprovalScroller>(*approvals_);
    composer_.append(*approvalScroller_);

    surface_.append(attachmentList_);
    draft_.setSubmit([this] { submitDraft(); });
    // Every edit goes straight into the session's draft. refresh() writes that draft back into the
    // field, so an edit kept just in the field would be lost at the next refresh.
    draft_.setTextChanged([this](const std::string& text) { state_.session.draft = text; });
    draft_.setFocusChanged([this](bool focused) {
        draftFocused_ = focused;
        // This handler is installed before fileIntake_ is made further down, hence the check.
        if (fileIntake_) fileIntake_->refreshFocus();
    });
    draft_.setAcceptFiles([this](std::vector<std::string> uris) { attachFiles(std::move(uris)); });
    surface_.append(draft_);
    addContext_.set_child(*Gtk::make_managed<TarnveldIcon>(MirlIcon::plus, 17, 220));
    addContext_.set_has_frame(false);
    addContext_.set_always_show_arrow(false);
    addContext_.set_size_request(32, 32);
    addContext_.add_css_class("mirl-side-chat-control");
    addContext_.set_tooltip_text(sideChatContextHelp);
    setAccessibleLabel(addContext_, "add context");
    // The actions are looked up as "side-chat." plus their name; syncContextMenu() builds a menu
    // that uses these names, so both places must change together.
    actions_ = Gio::SimpleActionGroup::create();
    // Flips the state alone. The tick in the menu follows when syncContextMenu() sets the action's
    // state.
    actions_->add_action_bool("include-page", [this] { state_.includePage = !state_.includePage.get(); });
    actions_->add_action_with_parameter(
        "attach-tab", Glib::VARIANT_TYPE_STRING, [this](const Glib::VariantBase& value) {
            // The menu item carries the tab's id as a string. Text that is not a valid id attaches
            // nothing.
            auto text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value);
            if (auto id = Uuid::fromString(text.get().raw())) attachSideChatTab(state_, *id);
        });
    actions_->add_action("attach-files", [this] { chooseFiles(); });
    actions_->add_action("reset-web", [this] { resetSideChatWebPermissions(state_.session); });
    actions_->add_action("reset-page-reads", [this] { resetSideChatPageReadPermission(state_.session); });
    actions_->add_action("reset-screenshots", [this] { resetSideChatScreenshotPermission(state_.session); });
    // The group sits on the panel, so the menu of the add-context button finds the actions through
    // its ancestors.
    insert_action_group("side-chat", actions_);
    controls_.append(addContext_);
    auto* controlsSpacer = Gtk::make_managed<Gtk::Box>();
    controlsSpacer->set_hexpand(true);
    // The spacer pushes the model menu and the send button to the end, and keeps at least 2 points
    // between them and the plus button.
    controlsSpacer->set_size_request(2, -1);
    controls_.append(*controlsSpacer);
    modelMenu_ = std::make_unique<ChatModelMenu>(
        ChatModelMenu::Handlers{[this](AIProvider provider) { state_.selectProvider(provider); },
                                [this] { selectSideChatAutomaticModel(choiceStore(), state_); },
                                [this](AIProvider provider, const std::string& modelID) {
                                    changeSideChatModel(choiceStore(), state_, provider, modelID);
                                },
                                [this](const std::optional<std::string>& effort) {
                                    changeSideChatReasoningEffort(choiceStore(), effort);
                                    // The effort goes to the choice store and not to state_, so
                                    // the panel refreshes itself instead of waiting for a
                                    // scheduled update.
                                    refresh();
                                }});
    modelMenu_->set_halign(Gtk::Align::END);
    // The menu takes the room the row has and gives way first where it has none: it is cut in
    // the middle only then, so the send button always stays in the row.
    modelSlot_.set_child(*modelMenu_);
    // The external policy lets the slot be narrower than the menu without showing a scrollbar.
    // Passing on the natural width then gives the menu its full width when the row has it.
    modelSlot_.set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
    modelSlot_.set_propagate_natural_width(true);
    modelSlot_.set_has_frame(false);
    modelSlot_.set_halign(Gtk::Align::END);
    modelSlot_.set_valign(Gtk::Align::CENTER);
    modelSlot_.add_css_class("mirl-side-chat-model-slot");
    controls_.append(modelSlot_);
    // Centred, so that the button keeps its own height when a neighbour makes the row taller.
    send_.set_valign(Gtk::Align::CENTER);
    controls_.append(send_);
    surface_.append(controls_);
    // Files dropped on the surface are attached, as many as the chat takes.
    fileIntake_ = std::make_unique<ChatFileIntake>(
        surface_, [this] { return draftFocused_; },
        [this](std::vector<std::string> uris) { return dropFiles(std::move(uris)); });
    composer_.append(surface_);

    summaryText_.set_text("page summary ready");
    summaryText_.add_css_class("dim-label");
    summaryText_.add_css_class("mirl-side-chat-status-row");
    summaryText_.set_hexpand(true);
    summaryText_.set_xalign(0);
    labelButton(cancelSummary_, "cancel summary", "cancel summary");
    cancelSummary_.set_has_frame(false);
    // The same stop() that ends a running answer also drops a pending summary.
    cancelSummary_.signal_clicked().connect([this] { state_.stop(); });
    summary_.append(summaryText_);
    summary_.append(cancelSummary_);
    composer_.append(summary_);
    labelButton(allowSharing_, "allow attachment sharing", "allow attachment sharing");
    allowSharing_.set_has_frame(false);
    allowSharing_.add_css_class("selected");
    allowSharing_.signal_clicked().connect([this] {
        // The field takes the keyboard before the button goes with its row: the window would
        // hand it on to its next control, out of the chat.
        focusComposer();
        state_.allowCloudSharing();
    });
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    auto* reviewLabel = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    reviewLabel->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::lock, 10));
    reviewLabel->append(*Gtk::make_managed<Gtk::Label>("review"));
    review_.set_child(*reviewLabel);
    review_.set_has_frame(false);
    review_.set_tooltip_text("review what would be shared");
    setAccessibleLabel(review_, "review");
    review_.add_css_class("mirl-side-chat-control");
    // Opens the card that lists what would go out; the button beside it grants consent directly.
    review_.signal_clicked().connect([this] { review(); });
    consent_.add_css_class("mirl-side-chat-consent");
    consent_.append(allowSharing_);
    consent_.append(*spacer);
    consent_.append(review_);
    composer_.append(consent_);
    earlier_.set_text("earlier attachments stay in this chat.");
    earlier_.set_margin_start(4);
    earlier_.set_margin_end(4);
    // The lines are appended in this order, and the composer's error is then put right after the
    // first of them. refresh() shows or hides each line separately.
    for (auto* line : {&earlier_, &readingFiles_, &readingPage_, &tooLong_}) {
        statusLabel(*line, "mirl-side-chat-status");
        composer_.append(*line);
    }
    statusLabel(composerError_, "mirl-side-chat-composer-error");
    // Placing it behind earlier_ needs that label to be in the composer already, so this can't
    // move above the loop.
    composer_.insert_child_after(composerError_, earlier_);
    readingFiles_.set_text("reading files\u2026");
    readingPage_.set_text("reading page\u2026");
    tooLong_.set_text("shorten your question to continue");
    append(composer_);

    // The page-context card opens over the composer.
    card_.add_css_class("mirl-side-chat-card");
    cardContent_.set_margin_start(16);
    cardContent_.set_margin_end(16);
    cardContent_.set_margin_top(16);
    cardContent_.set_margin_bottom(16);
    cardContent_.set_size_request(340, -1);
    card_.set_child(cardContent_);
    // A popover parented by hand is not a child the box manages, so the destructor has to unparent
    // it; the same goes for preview_.
    card_.set_parent(composer_);
    card_.set_autohide(true);
    // Cited pages, screenshots and files open over the panel.
    preview_.set_parent(*this);
    preview_.set_autohide(true);

    // Escape stops what runs, then closes the chat.
    auto escapeKeys = Gtk::EventControllerKey::create();
    // The trailing false puts the handler ahead of the default one. Keys other than Escape give
    // false and go on to the focused widget.
    escapeKeys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) { return key == GDK_KEY_Escape && escape(); }, false);
    add_controller(escapeKeys);

    // The chat's own changes answer the user at once; what it shows of the application, its
    // tab and the window's tabs follows through one update.
    connections_.push_back(state_.objectWillChange.connect([this] { refresh(); }));
    connections_.push_back(window_.sideChat.focusID.changed().connect([this] { focusComposer(); }));
    // One shared slot for the sources below: several of them changing together lead to a scheduled
    // refresh, and a refresh that runs earlier cancels it.
    auto schedule = [this] { update_.schedule(); };
    connections_.push_back(window_.application.preferencesChanged().connect(schedule));
    connections_.push_back(window_.application.profiles.changed().connect(schedule));
    if (ChatArchive* archive = window_.application.savedChats())
        connections_.push_back(archive->error.changed().connect(schedule));
    // These signals belong to the tab, which is held by reference, so the destructor has to
    // disconnect them as well.
    for (auto* published : {&tab_.url.changed(), &tab_.page.changed(), &tab_.title.changed(),
                            &tab_.customTitle.changed(), &tab_.isDisposed.changed()})
        connections_.push_back(published->connect(schedule));
    connections_.push_back(window_.tabStrip.changes.connect([schedule](const TabListChange&) { schedule(); }));
    connections_.push_back(window_.tabStrip.recordUpdated.connect([schedule](const Uuid&, const Uuid&) { schedule(); }));
    // The signals report later changes, so the first state is drawn here. It comes last because
    // refresh() uses nearly every widget and helper made above.
    refresh();
    focusComposer();
}

SideChatPanel::~SideChatPanel() {
    // First of all, so that no signal can start a refresh while the parts below are taken away.
    for (auto& connection : connections_) connection.disconnect();
    // The field may lose its focus while the panel goes: nothing of the panel hears it.
    draft_.setFocusChanged({});
    draft_.setTextChanged({});
    // Goes while the surface it was attached to still stands.
    fileIntake_.reset();
    // A panel can go while its history popover is open, so the list is detached and destroyed here
    // in the same order as on closing.
    historyPopover_.unset_child();
    historyList_.reset();
    preview_.unparent();
    card_.unparent();
}

// Gives null for an unknown turn and also for a row without widgets, since the row's accessors
// would dereference an empty parts_.
SideChatTurnRow* SideChatPanel::row(const Uuid& turnID) const {
    auto* row = static_cast<SideChatTurnRow*>(transcript_.row(turnID));
    return row && row->built() ? row : nullptr;
}

std::size_t SideChatPanel::builtRows() const {
    return transcript_.builtRows();
}

// Finds a line by its wording whether it is visible or not; an unmatched text gives the error
// line, so the result is a usable reference in any case.
Gtk::Label& SideChatPanel::statusLine(const std::string& text) {
    for (auto* line : {&earlier_, &composerError_, &readingFiles_, &readingPage_, &tooLong_})
        if (line->get_text().raw() == text) return *line;
    return composerError_;
}

void SideChatPanel::focusComposer() { draft_.requestFocus(); }

// True while the tab still lives and is the one selected in its window.
bool SideChatPanel::current() const { return !tab_.isDisposed.get() && window_.selectedTab().get() == &tab_; }

// Bundles reading, writing and saving of the preferences. The functions hold this, so the store
// must not outlive the panel; here it is made afresh for each use.
ChatChoiceStore SideChatPanel::choiceStore() {
    return {[this] { return window_.preferences(); },
            [this](BrowserPreferences preferences) { window_.setPreferences(std::move(preferences)); },
            [this] { window_.scheduleSave(); }};
}

// Pairs the environment's background runner with its main queue for loading files, and is made
// anew for each import.
SideChatState::FileLoad SideChatPanel::fileLoad() {
    auto& environment = window_.application.environment();
    return backgroundFileLoad(environment.background, environment.mainQueue);
}

// Brings the whole panel in line with the state. It may run at any time and as often as needed,
// because the parts that would lose focus or an open menu by a rebuild compare first.
void SideChatPanel::refresh() {
    // This run covers whatever was scheduled, so a pending update would merely repeat it.
    update_.cancel();
    const ChatSession& session = state_.session;
    const bool hasTurns = !session.turns->empty();
    const AIProvider provider = session.currentProvider();
    const bool ready = session.settings().providerReady(provider, std::nullopt);
    const bool busy = state_.busy();
    summarize_.set_sensitive(window_.sideChat.canSummarizePage());
    ChatArchive* archive = window_.application.savedChats();
    // A private profile has no saved chats to offer, so the button goes; it also goes when the
    // application has no archive.
    history_.set_visible(archive && !window_.selectedProfileRecord().privateMode);
    // While an answer runs or a page is read, another chat can't be opened from here in place of
    // this one.
    history_.set_sensitive(!session.searching.get() && !state_.capturing.get());
    const std::optional<std::string> archiveError = archive ? archive->error.get() : std::nullopt;
    error_.set_text(archiveError.value_or(""));
    error_.set_visible(archiveError.has_value());
    empty_.set_visible(!hasTurns);
    // A provider that isn't ready shows one of three things: its own connection form for claude or
    // chatgpt, or the plain text below for a local one. A ready provider shows none of them.
    if (claudeConnection_) claudeConnection_->set_visible(!ready && provider == AIProvider::claude);
    if (chatGPTConnection_) chatGPTConnection_->set_visible(!ready && provider == AIProvider::chatgpt);
    const bool local = provider == AIProvider::onDevice || provider == AIProvider::privateCloud;
    unavailable_.set_visible(!ready && local);
    if (!ready && local) {
        unavailable_.set_text(unavailableMessage(provider).value_or("on-device answers are unavailable"));
    }
    transcript_.set_visible(hasTurns);
    // Comes after the transcript is made visible, because building the rows in view and following
    // the answer depend on its layout.
    syncTurns();

    recovery_->update();
    approvals_->sync();
    approvalScroller_->sync();
    syncAttachments();
    // Also covers a draft changed elsewhere than in the field, such as one emptied after sending.
    draft_.setText(session.draft.get());
    draft_.setPlaceholder(sideChatDraftPlaceholder(hasTurns));
    draft_.setEnabled(!busy);
    syncContextMenu();
    addContext_.set_sensitive(!busy);
    modelMenu_->update(chatModelMenuInput(session));
    modelMenu_->set_sensitive(!busy);
    // Unlike the controls above, the send button is told about busy instead of being disabled:
    // sendOrStop() makes it stop the run.
    send_.update(busy, state_.canSend());

    summary_.set_visible(state_.summaryPending.get());
    allowSharing_.set_tooltip_text(std::string("allow sharing this chat\u2019s attachments with ") +
                                   sharingProviderName(provider));
    consent_.set_visible(state_.needsCloudConsent());
    earlier_.set_visible(!state_.includePage.get() && state_.hasEarlierAttachments());
    composerError_.set_text(state_.error.get().value_or(""));
    composerError_.set_visible(state_.error.get().has_value());
    readingFiles_.set_visible(state_.importingFiles.get());
    readingPage_.set_visible(state_.capturing.get());
    // Measured on the stored draft, which the field keeps current with each edit.
    tooLong_.set_visible(sideChatDraftTooLong(session.draft.get()));
    // A closed card is left as it is; review() fills it before opening.
    if (card_.get_visible()) fillContextCard();
}

// Gathers the facts about page, selection, tabs and files, lets sideChatAttachmentItems turn them
// into items, and rebuilds the rows if the items differ from those on show.
void SideChatPanel::syncAttachments() {
    SideChatAttachmentFacts facts;
    facts.includePage = state_.includePage.get();
    facts.selection = state_.selection.get().has_value();
    auto host = [](const BrowserTab& tab) -> std::optional<std::string> {
        // A tab without an address gives no host, so its detail has to do without one.
        if (!tab.url.get()) return std::nullopt;
        return tab.url.get()->host();
    };
    facts.page = {tab_.id, tab_.displayTitle(), host(tab_)};
    // An attached id whose tab is no longer in the window matches nothing here and so gets no row.
    // The outer loop keeps the order of attachment rather than that of the tab strip.
    for (const auto& id : state_.attachedTabs())
        for (const auto& other : window_.tabs())
            if (other->id == id) facts.tabs.push_back({id, other->displayTitle(), host(*other)});
    facts.documents = state_.documents.get();
    facts.images = state_.images.get();
    const bool editable = !state_.busy();
    auto items = sideChatAttachmentItems(facts);
    // The first letter records whether the rows can be edited. Without it a chat that becomes busy
    // would keep its remove buttons, since the items themselves stay the same.
    std::string shown = editable ? "e" : "-";
    for (const auto& item : items) shown += item.id.toString() + item.title + item.detail + "|";
    if (shown == attachmentsShown_) return;
    attachmentsShown_ = shown;
    std::vector<ChatAttachmentRow*> rows;
    for (const auto& item : items) {
        ChatAttachmentRow::Content content;
        content.title = item.title;
        content.detail = item.detail;
        content.icon = item.icon;
        content.removeLabel = item.removeLabel;
        content.removeHelp = item.removeHelp;
        content.canRemove = editable;
        // Copied, because the remove handler outlives the loop's item.
        const Uuid id = item.id;
        switch (item.kind) {
            case SideChatAttachmentItem::Kind::page:
                content.preview = [this] { review(); };
                content.remove = [this] { state_.includePage = false; };
                break;
            case SideChatAttachmentItem::Kind::selection:
                content.preview = [this] { review(); };
                content.remove = [this] { state_.clearSelection(); };
                break;
            case SideChatAttachmentItem::Kind::tab:
                content.remove = [this, id] {
                    // Works on a copy and assigns it back, so listeners hear of one change of the
                    // whole list instead of an edit they would miss.
                    auto ids = state_.attachedTabIDs.get();
                    std::erase(ids, id);
                    state_.attachedTabIDs = std::move(ids);
                };
                break;
            case SideChatAttachmentItem::Kind::document:
            case SideChatAttachmentItem::Kind::image:
                // File rows come ready-made from chatFileRow. The continue below skips the common
                // push at the end of the loop; without it the file would get a second, plain row.
                rows.push_back(
                    chatFileRow(item, state_.files, editable,
                                [this](const ChatDocumentAttachment& document) { showDocument(document); }));
                continue;
        }
        rows.push_back(Gtk::make_managed<ChatAttachmentRow>(std::move(content)));
    }
    // Keeps the pointers for later, because the next line moves the vector away.
    attachmentRows_ = rows;
    attachmentList_.setRows(std::move(rows));
    attachmentList_.set_visible(!attachmentRows_.empty());
}

// Updates the add-context menu in two steps: the actions are set on each call, while the menu
// model is replaced only when its titles or entries change.
void SideChatPanel::syncContextMenu() {
    SideChatContextMenuFacts facts;
    facts.webPage = tab_.page.get() == BrowserPage::web;
    facts.hasAddress = tab_.url.get().has_value();
    facts.selection = state_.selection.get().has_value();
    facts.attachedTabs = state_.attachedTabIDs->size();
    facts.files = state_.images->size() + state_.documents->size();
    facts.importingFiles = state_.importingFiles.get();
    facts.allowsAllPageReads = state_.session.allowsAllPageReads.get();
    facts.allowsAllCaptures = state_.session.allowsAllCaptures.get();
    const SideChatContextMenu menu = sideChatContextMenu(facts);
    std::vector<SideChatTabCandidate> candidates;
    std::vector<std::pair<Uuid, std::string>> titles;
    for (const auto& other : window_.tabs()) {
        candidates.push_back({other->id, other->page.get() == BrowserPage::web, other->url.get().has_value(),
                              other.get() == &tab_});
        titles.emplace_back(other->id, other->displayTitle());
    }
    // Filters the candidates by the tabs already attached. The titles are kept beside them because
    // the result holds bare ids.
    const auto offered = sideChatAttachableTabs(candidates, state_.attachedTabIDs.get());

    auto action = [this](const char* name) {
        // The group hands back the general action type; enabling and setting state need the simple
        // one. The names passed in are those registered in the constructor.
        return std::dynamic_pointer_cast<Gio::SimpleAction>(actions_->lookup_action(name));
    };
    action("include-page")->set_enabled(menu.pageToggleEnabled);
    // Sets the tick from includePage, so it is also right when the page was removed through its
    // attachment row.
    action("include-page")->set_state(Glib::Variant<bool>::create(state_.includePage.get()));
    action("attach-tab")->set_enabled(menu.attachTabEnabled);
    action("attach-files")->set_enabled(menu.attachFilesEnabled);

    // Describes the menu: its toggle title, then "rc" when both resets are offered or "--" when
    // neither is, then the offered tabs with their ids and titles. A renamed tab therefore changes
    // the key.
    std::string shown =
        menu.pageToggleTitle + (menu.pageReadReset ? "r" : "-") + (menu.captureReset ? "c" : "-");
    for (const auto& id : offered)
        for (const auto& [tabID, title] : titles)
            if (tabID == id) shown += id.toString() + title;
    // Keeping the model spares a menu that is open at this moment from being replaced under the
    // pointer.
    if (shown == contextMenuShown_) return;
    contextMenuShown_ = shown;
    auto model = Gio::Menu::create();
    model->append(menu.pageToggleTitle, "side-chat.include-page");
    auto tabs = Gio::Menu::create();
    for (const auto& id : offered)
        for (const auto& [tabID, title] : titles)
            if (tabID == id) {
                auto item = Gio::MenuItem::create(title, "");
                // The target has to be a string, the parameter type "attach-tab" was registered
                // with; another type would leave the item without a working action.
                item->set_action_and_target("side-chat.attach-tab",
                                            Glib::Variant<Glib::ustring>::create(id.toString()));
                tabs->append_item(item);
            }
    model->append_submenu("attach another tab", tabs);
    model->append("attach files\u2026", "side-chat.attach-files");
    auto resets = Gio::Menu::create();
    // Offered at all times, while the two resets below appear only when there is a permission of
    // their kind to take back.
    resets->append("reset web permissions", "side-chat.reset-web");
    if (menu.pageReadReset) resets->append("reset page-read permission", "side-chat.reset-page-reads");
    if (menu.captureReset) resets->append("reset screenshot permission", "side-chat.reset-screenshots");
    model->append_section(resets);
    addContext_.set_menu_model(model);
}

// Matches the transcript's rows to the session's turns, then decides whether the view keeps to the
// end. The first function makes a row for a turn that has none, the second brings a row up to
// date.
void SideChatPanel::syncTurns() {
    const auto& turns = state_.session.turns.get();
    const double width = rowWidth();
    transcript_.sync(
        turns,
        [this] {
            // The handlers reach the panel through this; the rows belong to the transcript inside
            // the panel, so they don't outlive it.
            SideChatTurnRow::Actions actions;
            actions.openLink = [this](const std::string& uri) { openLink(uri); };
            actions.showDocument = [this](const ChatDocumentAttachment& document) { showDocument(document); };
            actions.showCapture = [this](const TabChatCapture& capture) { showCapture(capture); };
            actions.showContext = [this](const TabChatContext& context) { showContext(context); };
            actions.copy = [this](const Uuid& id) { copyAnswer(id); };
            actions.retry = [this](const Uuid& id) { state_.session.retry(id); };
            auto row = std::make_unique<SideChatTurnRow>(window_, std::move(actions));
            // Links can arrive by this signal or by the openLink callback above; both end in the
            // panel's openLink().
            row->linkActivated().connect([this](const std::string& uri) { return openLink(uri); });
            return row;
        },
        [&](ChatTranscriptRow& transcriptRow, const ChatTurn& turn, std::size_t) {
            auto& row = static_cast<SideChatTurnRow&>(transcriptRow);
            // Only the row whose id was copied last gets the copied mark, so at most one row shows
            // the check.
            row.update(turn, copiedTurnID_ == turn.id, state_.session.canRetry(turn.id));
            // An unbuilt row holds its place with an estimate, so the scrollbar has about the
            // right length before the widgets exist. build() lifts this request again.
            if (!row.built()) row.set_size_request(-1, static_cast<int>(row.estimatedHeight(width)));
        });

    // A new question follows its answer again; a growing answer pulls the list down while the
    // user stays near its end.
    std::optional<Uuid> last = turns.empty() ? std::nullopt : std::optional<Uuid>(turns.back().id);
    // The last id also changes when another chat is opened or the chat is emptied, and following
    // starts again then too.
    if (last != lastTurnID_) {
        lastTurnID_ = last;
        transcript_.follow();
    }
    // The answer that streams is in use wherever it stands.
    if (last && state_.session.searching.get()) transcript_.row(*last)->build();
    transcript_.buildRowsInView();
    followAnswer();
}

void SideChatPanel::followAnswer() {
    // Also when the transcript's room or length changes without new text: a new question laid
    // out, or a card above the composer taking room.
    if (!transcript_.followsAnswer() || !state_.session.searching.get() || state_.session.turns->empty()) return;
    auto adjustment = transcript_.get_vadjustment();
    // The largest value of a scroll adjustment is its length less one page: with a length of 1500
    // and 400 in view, 1100 shows the end.
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
}

// Takes the best width known so far: that of the rows, else that of the panel, else a fixed guess.
// The 28 are the rows' side margins, so a list 388 wide gives 360.
double SideChatPanel::rowWidth() const {
    if (const int width = transcript_.rows().get_width(); width > 0) return width - 28;
    if (const int width = get_width(); width > 0) return width - 28;
    // Not laid out yet: the column at its usual width.
    return 360;
}

Gtk::ScrolledWindow& SideChatPanel::approvals() { return approvalScroller_->scroller(); }

ChatToolApprovalView* SideChatPanel::toolApproval() const { return approvals_->toolApproval(); }

PageReadApprovalView* SideChatPanel::pageReadApproval() const { return approvals_->pageReadApproval(); }

PageCaptureApprovalView* SideChatPanel::pageCaptureApproval() const {
    return approvals_->pageCaptureApproval();
}

// Takes the text from the field first, so that canSend() judges exactly what is on screen.
// submit(true) sends; review() calls the same function with false.
void SideChatPanel::submitDraft() {
    state_.session.draft = draft_.text();
    if (state_.canSend()) state_.submit(true);
}

// The one button has two meanings, decided at the moment of the click. After stopping, the field
// gets the keyboard back for the next question.
void SideChatPanel::sendOrStop() {
    if (state_.busy()) {
        state_.stop();
        focusComposer();
        return;
    }
    submitDraft();
}

// One press does one thing: the first stops the run and leaves the chat open, the next closes it.
// Both report the key as handled, so it doesn't travel on to the window.
bool SideChatPanel::escape() {
    if (state_.busy()) {
        state_.stop();
        return true;
    }
    window_.sideChat.close(&tab_);
    return true;
}

void SideChatPanel::review() {
    // Runs before the card is filled, so the card starts from the state this leaves behind. A
    // preview that arrives later gets in through refresh(), which refills a visible card.
    state_.submit(false);
    fillContextCard();
    card_.popup();
}

// One popover serves pages, screenshots and files; a new preview takes the place of the last. The
// content is managed, so the popover keeps it alive.
void SideChatPanel::showPreview(Gtk::Widget& content, int padding, int width) {
    content.set_margin_start(padding);
    content.set_margin_end(padding);
    content.set_margin_top(padding);
    content.set_margin_bottom(padding);
    content.set_size_request(width, -1);
    preview_.set_child(content);
    preview_.popup();
}

void SideChatPanel::showContext(const TabChatContext& context) {
    showPreview(*Gtk::make_managed<PageContextPreview>(context), 16, 340);
}

void SideChatPanel::showCapture(const TabChatCapture& capture) {
    showPreview(*Gtk::make_managed<PageCapturePreview>(capture), 16, 380);
}

void SideChatPanel::showDocument(const ChatDocumentAttachment& document) {
    showPreview(*Gtk::make_managed<ChatDocumentPreview>(document), 14, 320);
}

void SideChatPanel::fillContextCard() {
    // Rebuilt only when what it shows changes, so a control the user is on stays.
    const AIProvider shownProvider = state_.session.currentProvider();
    // Describes the choices the card depends on, one letter each: "c" for missing consent, "s" for
    // a pending summary, "p" for an included page and "e" for earlier attachments, with "-" where
    // one doesn't apply. The error text follows them.
    std::string shown = std::to_string(static_cast<int>(shownProvider)) + "|" +
                        (state_.needsCloudConsent() ? "c" : "-") + (state_.summaryPending.get() ? "s" : "-") +
                        (state_.includePage.get() ? "p" : "-") +
                        (state_.hasEarlierAttachments() ? "e" : "-") + state_.error.get().value_or("") + "|";
    // The capture time is part of the key, so a page read again under the same id still refreshes
    // the card.
    if (const auto& context = state_.preview.get())
        shown += context->id.toString() + std::to_string(context->capturedAt.secondsSinceReferenceDate);
    for (const auto& document : state_.documents.get()) shown += document.id.toString();
    if (shown == cardShown_) return;
    cardShown_ = shown;
    while (auto* child = cardContent_.get_first_child()) cardContent_.remove(*child);
    // Appends to the card as it goes, so the order of the calls below is the order on the card.
    auto text = [this](const std::string& value, const char* css, bool dim) {
        auto* label = Gtk::make_managed<Gtk::Label>(value);
        label->set_xalign(0);
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        label->set_max_width_chars(44);
        label->add_css_class(css);
        if (dim) label->add_css_class("dim-label");
        cardContent_.append(*label);
        return label;
    };
    auto allowButton = [this](const char* title) {
        auto* button = Gtk::make_managed<Gtk::Button>(title);
        setAccessibleLabel(*button, title);
        button->set_halign(Gtk::Align::START);
        button->signal_clicked().connect([this] {
            // Consent is given before the card closes, and the field then gets the keyboard, ready
            // for sending.
            state_.allowCloudSharing();
            card_.popdown();
            focusComposer();
        });
        cardContent_.append(*button);
    };
    const AIProvider provider = state_.session.currentProvider();
    text("page context", "mirl-side-chat-card-title", false);
    if (provider == AIProvider::onDevice)
        text("page text is summarized on this computer.", "mirl-side-chat-card-note", true);
    else
        text(std::string("page text and questions go to ") + sharingProviderName(provider) +
                 " when you send. chat is saved encrypted on this computer; private chats stay in memory.",
             "mirl-side-chat-card-note", true);
    // Read once, so the two places below that offer the sharing button work from the same answer.
    const bool consent = state_.needsCloudConsent();
    // The first case that applies wins: a finished preview, then an error, then a spinner while
    // the included page is still awaited, and last the note that the page is left out. A preview
    // thus hides an error that came later.
    if (const auto& context = state_.preview.get()) {
        cardContent_.append(*Gtk::make_managed<PageContextPreview>(*context));
        if (state_.summaryPending.get()) {
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            auto* ready = Gtk::make_managed<Gtk::Label>("page summary ready");
            ready->add_css_class("dim-label");
            ready->set_hexpand(true);
            ready->set_xalign(0);
            auto* cancel = Gtk::make_managed<Gtk::Button>("cancel summary");
            cancel->set_has_frame(false);
            cancel->add_css_class("mirl-side-chat-control");
            // The card isn't closed here; the state change that follows brings a refresh, which
            // refills it while it is open.
            cancel->signal_clicked().connect([this] { state_.stop(); });
            row->append(*ready);
            row->append(*cancel);
            cardContent_.append(*row);
        }
        if (consent) allowButton("allow page sharing for this chat");
    } else if (state_.error.get()) {
        text(*state_.error.get(), "mirl-side-chat-card-note", false);
    } else if (state_.includePage.get()) {
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->set_halign(Gtk::Align::START);
        spinner->start();
        cardContent_.append(*spinner);
    } else {
        text("the current page is excluded.", "mirl-side-chat-card-note", true);
    }
    // One section per attached file, its text scrolling inside it.
    for (const auto& document : state_.documents.get()) {
        auto* section = Gtk::make_managed<Gtk::Expander>(document.name);
        section->add_css_class("mirl-side-chat-card-file");
        auto* body = Gtk::make_managed<Gtk::Label>(document.text.substr(0, 20000));
        body->set_xalign(0);
        body->set_wrap(true);
        body->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        // Text can be marked for copying but takes no keyboard focus when the card opens.
        selectableText(*body);
        body->set_max_width_chars(44);
        body->add_css_class("mirl-side-chat-card-file-text");
        section->set_child(*scrollingText(*body, 160));
        cardContent_.append(*section);
    }
    if (state_.hasEarlierAttachments())
        text("earlier attachments remain in this conversation. start a new chat to clear them.",
             "mirl-side-chat-card-note", true);
    // The counterpart of the button in the preview case: consent without a preview concerns
    // attachments, so it is asked for at the end. The two conditions exclude each other, so the
    // card has at most one such button.
    if (consent && !state_.preview.get()) allowButton("allow sharing this chat\u2019s attachments");
}

void SideChatPanel::chooseFiles() {
    // The menu is disabled while the chat is busy, but this also holds for other ways of calling
    // it.
    if (state_.busy()) return;
    // The chooser answers later through the callback, and what was picked takes the same path as
    // files accepted by the question field.
    fileIntake_->choose(*this, [this](std::vector<std::string> uris) { attachFiles(std::move(uris)); });
}

void SideChatPanel::attachChosenFiles(const Glib::RefPtr<Gio::ListModel>& files) {
    attachFiles(chosenFileURIs(files));
}

void SideChatPanel::attachFiles(std::vector<std::string> uris) {
    state_.importFiles(std::move(uris), fileLoad());
}

// The returned flag goes back to the file intake, which called this for the drop.
bool SideChatPanel::dropFiles(std::vector<std::string> uris) {
    return state_.addDroppedFiles(uris, fileLoad());
}

void SideChatPanel::showHistory() {
    ChatArchive* archive = window_.application.savedChats();
    // A list that is already there stays as it is, and without an archive the popover remains
    // empty.
    if (historyList_ || !archive) return;
    // The list shows the tab's profile and marks the chat that is open now; both are read at the
    // moment of showing.
    historyList_ = std::make_unique<SavedChatHistory>(
        *archive, tab_.profileID, state_.savedChatID.get(),
        SavedChatHistory::Actions{[this](const SavedChat& chat) { openSavedChat(chat); },
                                  [this](const SavedChat& chat) { confirmDeletion(chat); }});
    historyPopover_.set_child(*historyList_);
}

void SideChatPanel::openSavedChat(const SavedChat& chat) {
    // Opening replaces the turns of this panel, so it is refused when the tab is no longer the
    // selected one or the chat belongs to another profile.
    if (!current() || chat.profileID != tab_.profileID) return;
    // The chat may be an element of the list that opening it replaces.
    const SavedChat opened = chat;
    // Closing the popover runs the handler that destroys historyList_, which is why the copy above
    // has to come first.
    historyPopover_.popdown();
    state_.openSavedChat(opened.id, opened.turns);
    focusComposer();
}

void SideChatPanel::confirmDeletion(const SavedChat& chat) {
    historyPopover_.popdown();
    // The question may be answered after this panel is gone, so the handler holds a weak reference
    // and the chat's id instead of the panel itself.
    confirmSavedChatDeletion(window_, chat, [weak = lifetime_.weak(), id = chat.id] {
        auto* self = Lifetime<SideChatPanel>::get(weak);
        if (!self) return;
        // Every side chat that showed it starts over, this one too.
        self->window_.application.deleteSavedChat(
            id, self->lifetime_.guard([](SideChatPanel& panel, std::exception_ptr failure) {
                if (!failure) return;
                try {
                    // Rethrowing is the way to get at the message inside an exception_ptr. It is
                    // then shown as the window's error; a null pointer means success and ends the
                    // handler above.
                    std::rethrow_exception(failure);
                } catch (const std::exception& e) {
                    panel.window_.error = std::optional<std::string>(e.what());
                }
            }));
    });
}

void SideChatPanel::copyAnswer(const Uuid& turnID) {
    const ChatTurn* turn = nullptr;
    for (const auto& t : state_.session.turns.get())
        if (t.id == turnID) turn = &t;
    // The turn may have gone since the button was drawn, for instance with a new chat; nothing is
    // copied or marked then.
    if (!turn) return;
    if (auto display = get_display())
        display->get_clipboard()->set_text(ChatGPTAnswerContent::copyText(*turn));
    copiedTurnID_ = turnID;
    // Each copy keeps its own reset: an earlier one never clears a later copy of another turn.
    window_.application.environment().mainQueue.postAfter(std::chrono::seconds(2),
                                                          [weak = lifetime_.weak(), turnID] {
                                                              // Gives null once the panel is gone, as it may be
                                                              // two seconds later.
                                                              auto* self = Lifetime<SideChatPanel>::get(weak);
                                                              // Copying turn A at 0 seconds and B at 1 second: A's
                                                              // timer fires at 2, finds B marked and leaves it;
                                                              // B's own timer clears the mark at 3.
                                                              if (!self || self->copiedTurnID_ != turnID)
                                                                  return;
                                                              self->copiedTurnID_.reset();
                                                              self->syncTurns();
                                                          });
    // The mark isn't part of the chat's state, so no signal announces it; the rows have to be
    // synced by hand.
    syncTurns();
}

// Decides by the kind of address where a link leads. It returns true in every case, which tells
// the label the link is handled and keeps GTK from opening it by itself.
bool SideChatPanel::openLink(const std::string& address) {
    switch (sideChatLinkAction(address)) {
        case SideChatLinkAction::contextPreview: {
            // Dereferenced without a check: this case relies on sideChatLinkAction() choosing it
            // just for addresses that carry an id.
            const Uuid id = *chatContextID(address);
            // A screenshot first, then the pages the questions carried.
            if (const TabChatCapture* capture = captureIn(state_.session.turns.get(), id))
                showCapture(*capture);
            else if (const TabChatContext* context = contextIn(state_.session.turns.get(), id))
                showContext(*context);
            // An id that none of the present turns knows opens nothing, yet still counts as
            // handled.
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
            // The window opens the page in a tab of its own, so the chat's tab stays on its page.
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
    iconButton(lockClose_, MirlIcon::close, 16, "close chat", "close chat");
    lockClose_.signal_clicked().connect([this] { window_.sideChat.close(&tab_); });
    top->append(*space);
    top->append(lockClose_);
    lock_.append(*top);
    auto* upper = Gtk::make_managed<Gtk::Box>();
    // This expanding box and its twin at the end share the free height, which centres the lock,
    // the text and the button between them.
    upper->set_vexpand(true);
    lock_.append(*upper);
    auto* icon = Gtk::make_managed<TarnveldIcon>(MirlIcon::lock, 24);
    icon->set_halign(Gtk::Align::CENTER);
    icon->add_css_class("mirl-side-chat-lock-icon");
    lock_.append(*icon);
    auto* text = Gtk::make_managed<Gtk::Label>("side chat is locked");
    text->add_css_class("mirl-side-chat-lock-title");
    lock_.append(*text);
    unlock_.add_css_class("suggested-action");
    unlock_.set_halign(Gtk::Align::CENTER);
    unlock_.signal_clicked().connect([this] {
        // The result passed to the callback is not needed here: refresh() reads the outcome from
        // access_ when that announces a change.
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
    // Follows unlocking, its progress and its errors at once, while the preference below goes
    // through the scheduled update.
    connections_.push_back(access_.objectWillChange.connect([this] { refresh(); }));
    // Whether a password guards the side chat is a preference.
    connections_.push_back(window_.application.preferencesChanged().connect([this] { update_.schedule(); }));
    refresh();
}

SideChatAccessPanel::~SideChatAccessPanel() {
    for (auto& connection : connections_) connection.disconnect();
}

// Shows either the lock or the chat. The SideChatPanel exists only while the chat is unlocked, so
// the first unlocked refresh creates it.
void SideChatAccessPanel::refresh() {
    update_.cancel();
    const bool locked =
        window_.application.preferences().effectiveRequireSideChatPassword() && !access_.unlocked.get();
    lock_.set_visible(locked);
    const bool asking = access_.authenticating.get();
    unlock_.set_label(asking ? "unlocking\u2026" : "unlock side chat");
    // The accessible name stays the same while the visible label changes to the waiting text.
    setAccessibleLabel(unlock_, "unlock side chat");
    unlock_.set_sensitive(!asking);
    lockError_.set_text(access_.error.get().value_or(""));
    lockError_.set_visible(access_.error.get().has_value());
    if (locked) {
        if (panel_) {
            // Locking takes the panel out of the box and then destroys it, instead of hiding it,
            // so no chat widget remains behind the lock. Unlocking makes a new panel from the
            // tab's state.
            remove(*panel_);
            panel_.reset();
        }
        return;
    }
    // An existing panel is kept, so a refresh without a change of the lock doesn't disturb the
    // draft or the scroll position.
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
    // Lets the handle take the keyboard, which the arrow keys below depend on.
    set_focusable(true);
    setAccessibleLabel(*this, "chat width");
    auto drag = Gtk::GestureDrag::create();
    drag->signal_drag_update().connect([this](double x, double) {
        // The drag reports its offset from where it began, not from the last update, so the width
        // at the start has to be kept. Offsets of -10 and then -30 are both applied to a starting
        // width of 400; applied to the current width they would add up.
        if (!startWidth_) startWidth_ = window_.sideChat.width.get();
        window_.sideChat.width = draggedSideChatWidth(*startWidth_, x);
    });
    // Forgetting the start makes the next drag begin from the width of that moment.
    drag->signal_drag_end().connect([this](double, double) { startWidth_.reset(); });
    add_controller(drag);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            // Left widens the column, as a drag to the left does.
            if (key != GDK_KEY_Left && key != GDK_KEY_Right) return false;
            double step = key == GDK_KEY_Left ? SideChatColumn::step : -SideChatColumn::step;
            // Steps from the current width and clamps it, so holding a key down stops at the
            // limit.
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
    // A bar 2 wide and 28 tall, centred in the handle: at a height of 600 it runs from 286 to 314.
    const graphene_rect_t bar = GRAPHENE_RECT_INIT(width / 2 - 1, height / 2 - 14, 2, 28);
    GskRoundedRect rounded;
    // A radius of 1, half the bar's width, rounds its ends fully.
    gsk_rounded_rect_init_from_rect(&rounded, &bar, 1);
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &rounded);
    gtk_snapshot_append_color(snapshot->gobj(), &fill, &bar);
    gtk_snapshot_pop(snapshot->gobj());
}

}  // namespace mirl
