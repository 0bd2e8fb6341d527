/*
 * Shows a chat's pending permission requests as cards and sends the user's answers back to the
 * session. The stack's sync compares each pending request with the card on show, removes or builds
 * cards to match, and binds each card's buttons to the id of its request. A removed card is parked
 * until the main loop is idle, since the click that removed it may still be running. The scroller
 * wraps the stack and copies its visibility, so its sync must run after the stack's. Rows, stack
 * and scroller implement their own measuring and allocation because their heights depend on the
 * width they get.
 */
#include "gui/ai/ChatApprovalViews.h"

#include <glibmm/main.h>

#include <utility>

#include "core/ai/ChatComposerRules.h"
#include "core/ai/ChatSession.h"
#include "core/ai/PageEvidencePresentation.h"
#include "gui/ai/ChatControlStyle.h"
#include "gui/ai/FittedPicture.h"
#include "gui/ai/PagePreviews.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/FocusRelease.h"

namespace mirl {

namespace {

void styleCard(Gtk::Box& card) {
    card.add_css_class("mirl-chat-approval");
    card.set_halign(Gtk::Align::FILL);
}

// Turns wrapping on for each caption; a caller that wants a single line has to turn it off again
// afterwards.
void captionLabel(Gtk::Label& label, const std::string& text, const char* css) {
    label.set_text(text);
    label.set_xalign(0);
    label.set_wrap(true);
    label.add_css_class(css);
}

}  // namespace

ChatApprovalActions::ChatApprovalActions(std::function<void(PageReadDecision)> decide) {
    struct Choice {
        Gtk::Button& button;
        const char* label;
        PageReadDecision decision;
        bool prominent;
    };
    // The order here is also the child order, and so the default Tab order: in two rows "always
    // allow for this chat" is drawn last but still comes second.
    const Choice choices[] = {
        {allow_, "allow", PageReadDecision::allow, true},
        {allowAll_, "always allow for this chat", PageReadDecision::allowAll, false},
        {deny_, "don’t allow", PageReadDecision::deny, false},
    };
    for (const auto& choice : choices) {
        choice.button.set_label(choice.label);
        setAccessibleLabel(choice.button, choice.label);
        applyChatControlStyle(choice.button, 8, false);
        choice.button.add_css_class(choice.prominent ? "mirl-chat-approve-prominent" : "mirl-chat-approve");
        // Each handler keeps its own copy of the callback and its decision, so it does not reach
        // back into this widget.
        choice.button.signal_clicked().connect([decide, decision = choice.decision] { decide(decision); });
        choice.button.set_parent(*this);
    }
}

// The buttons are members attached with set_parent, not owned by a container, so they must be
// detached before the widget is finalized.
ChatApprovalActions::~ChatApprovalActions() {
    for (auto* button : {&allow_, &allowAll_, &deny_}) button->unparent();
}

// Natural widths of the three buttons and the tallest natural height, which all of them share so
// that rows line up. Measured afresh on each call, so a changed font or style is picked up.
ChatApprovalActions::Widths ChatApprovalActions::widths() const {
    auto natural = [](const Gtk::Button& button, Gtk::Orientation orientation) {
        int minimum = 0, natural = 0, a = 0, b = 0;
        button.measure(orientation, -1, minimum, natural, a, b);
        return natural;
    };
    return {
        natural(allow_, Gtk::Orientation::HORIZONTAL), natural(allowAll_, Gtk::Orientation::HORIZONTAL),
        natural(deny_, Gtk::Orientation::HORIZONTAL),
        std::max({natural(allow_, Gtk::Orientation::VERTICAL), natural(allowAll_, Gtk::Orientation::VERTICAL),
                  natural(deny_, Gtk::Orientation::VERTICAL)})};
}

// Both measuring and allocation ask this, so the height requested and the rows laid out follow the
// same rule for a given width.
bool ChatApprovalActions::fits(int width) const {
    auto w = widths();
    return chatApprovalActionsFitOneRow(width, w.allow, w.allowAll, w.deny);
}

Gtk::SizeRequestMode ChatApprovalActions::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void ChatApprovalActions::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                        int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    auto w = widths();
    const int spacing = static_cast<int>(chatApprovalSpacing);
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // The narrowest layout is two rows, whose width is that of the wider row. With widths 60,
        // 180 and 80 and a spacing of 8, the minimum is max(148, 180) = 180 and the natural width
        // 336.
        minimum = std::max(w.allow + spacing + w.deny, w.allowAll);
        natural = w.allow + w.allowAll + w.deny + 2 * spacing;
        return;
    }
    // A negative forSize means that no width is known yet, and one row is assumed. With buttons 30
    // high and a spacing of 8, the height is 30 for one row and 68 for two.
    const bool one = forSize < 0 || fits(forSize);
    minimum = natural = one ? w.height : 2 * w.height + spacing;
}

void ChatApprovalActions::size_allocate_vfunc(int width, int, int) {
    auto w = widths();
    const int spacing = static_cast<int>(chatApprovalSpacing);
    oneRow_ = fits(width);
    auto place = [&](Gtk::Button& button, int x, int y, int buttonWidth) {
        button.size_allocate(Gtk::Allocation(x, y, buttonWidth, w.height), -1);
    };
    place(allow_, 0, 0, w.allow);
    if (oneRow_) {
        place(allowAll_, w.allow + spacing, 0, w.allowAll);
        place(deny_, w.allow + spacing + w.allowAll + spacing, 0, w.deny);
    } else {
        place(deny_, w.allow + spacing, 0, w.deny);
        // Capped at the given width, so the long button does not run past the edge when less than
        // its natural width is available.
        place(allowAll_, 0, w.height + spacing, std::min(w.allowAll, width));
    }
}

Gtk::Button& ChatApprovalActions::button(PageReadDecision decision) {
    switch (decision) {
        case PageReadDecision::allow:
            return allow_;
        case PageReadDecision::allowAll:
            return allowAll_;
        case PageReadDecision::deny:
            return deny_;
    }
    // Reached only for a value outside the enumerators; it falls to the refusing button.
    return deny_;
}

ChatToolApprovalView::ChatToolApprovalView(const ChatToolRequest& request,
                                           std::function<void(PageReadDecision)> decide)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), requestID_(request.id), actions_(std::move(decide)) {
    styleCard(*this);
    // Only "search_web" gets the search wording; any other kind is presented as a site fetch.
    const bool search = request.kind == "search_web";
    captionLabel(title_, search ? "allow web search?" : "allow site fetch?", "mirl-chat-approval-title");
    captionLabel(value_, request.value, "mirl-chat-approval-value");
    value_.set_selectable(true);
    // A long value takes at most three lines and then ends in an ellipsis, so it cannot push the
    // answers far down.
    value_.set_lines(3);
    value_.set_ellipsize(Pango::EllipsizeMode::END);
    captionLabel(note_,
                 search ? "this query will be sent to web search."
                        : "mirl will read this public page without your cookies.",
                 "mirl-chat-approval-note");
    // The title beside the network symbol.
    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    heading->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::globe, 12));
    heading->append(title_);
    append(*heading);
    append(value_);
    append(note_);
    append(actions_);
}

PageReadApprovalView::PageReadApprovalView(const PageReadRequest& request,
                                           std::function<void(PageReadDecision)> decide)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), requestID_(request.id), actions_(std::move(decide)) {
    styleCard(*this);
    captionLabel(title_, "allow mirl to read these pages?", "mirl-chat-approval-title");
    append(title_);
    for (const auto& source : request.sources) {
        auto* entry = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        auto* title = Gtk::make_managed<Gtk::Label>();
        captionLabel(*title, source.title, "mirl-chat-approval-source");
        // Undoes the wrapping set by captionLabel, so a long title is cut with an ellipsis on one
        // line.
        title->set_wrap(false);
        title->set_ellipsize(Pango::EllipsizeMode::END);
        auto* address = Gtk::make_managed<Gtk::Label>();
        captionLabel(*address, source.url, "mirl-chat-approval-note");
        address->set_selectable(true);
        // Addresses often have no spaces to break at, so they may break between any two characters
        // instead of widening the card.
        address->set_wrap_mode(Pango::WrapMode::CHAR);
        entry->append(*title);
        entry->append(*address);
        sources_.append(*entry);
    }
    // Two sources fit as they are; from four on the list scrolls.
    sources_.set_valign(Gtk::Align::START);
    sourceList_.set_child(sources_);
    sourceList_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // The height is requested from the number of sources, not from their measured text, so
    // addresses that wrap over many lines scroll inside the list.
    sourceList_.set_size_request(-1, static_cast<int>(pageReadSourceListHeight(request.sources.size())));
    sourceList_.set_visible(!request.sources.empty());
    append(sourceList_);
    captionLabel(
        note_,
        "readable text is shared with the selected model. allow all applies to this chat; don’t allow uses "
        "snippets.",
        "mirl-chat-approval-note");
    append(note_);
    append(actions_);
}

PageCaptureApprovalView::PageCaptureApprovalView(const PageCaptureRequest& request,
                                                 std::function<void(PageReadDecision)> decide)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), requestID_(request.id), actions_(std::move(decide)) {
    styleCard(*this);
    captionLabel(title_, "allow this screenshot to be shared?", "mirl-chat-approval-title");
    captionLabel(reason_, request.reason, "mirl-chat-approval-source");
    reason_.add_css_class("dim-label");
    reason_.set_lines(3);
    reason_.set_ellipsize(Pango::EllipsizeMode::END);
    append(title_);
    append(reason_);
    // When the JPEG does not decode, the thumbnail gets no child and is not appended, and the
    // preview stays without a parent. The card still shows the reason, the note and the answers.
    if (auto texture = decodedTexture(request.capture.jpeg)) {
        thumbnail_.set_child(*Gtk::make_managed<FittedPicture>(texture, 100));
        thumbnail_.set_has_frame(false);
        thumbnail_.add_css_class("mirl-chat-approval-thumbnail");
        thumbnail_.set_halign(Gtk::Align::START);
        thumbnail_.set_tooltip_text("preview screenshot before sharing");
        setAccessibleLabel(thumbnail_, "preview screenshot before sharing");
        auto* shown = Gtk::make_managed<PageCapturePreview>(request.capture);
        shown->set_margin_start(16);
        shown->set_margin_end(16);
        shown->set_margin_top(16);
        shown->set_margin_bottom(16);
        shown->set_size_request(380, -1);
        preview_.set_child(*shown);
        // The popover is a member attached by hand to the thumbnail, which is why the destructor
        // has to detach it.
        preview_.set_parent(thumbnail_);
        preview_.set_autohide(true);
        thumbnail_.signal_clicked().connect([this] { preview_.popup(); });
        append(thumbnail_);
    }
    captionLabel(note_, pageCaptureFootnote(request.capture), "mirl-chat-approval-note");
    note_.set_lines(3);
    note_.set_ellipsize(Pango::EllipsizeMode::END);
    append(note_);
    append(actions_);
}

PageCaptureApprovalView::~PageCaptureApprovalView() {
    // Must happen before the members are destroyed, as a popover still attached would remain a
    // child of the thumbnail button. The test covers the card that was built without a picture.
    if (preview_.get_parent()) preview_.unparent();
}

ChatApprovalStack::ChatApprovalStack(ChatSession& session, int spacing)
    : session_(session), spacing_(spacing) {
    // An empty stack stays hidden until sync finds a pending request.
    set_visible(false);
}

// Cards were inserted by hand, so they are detached here while the stack still exists; the
// unique_ptr members free them afterwards.
ChatApprovalStack::~ChatApprovalStack() {
    for (Gtk::Widget* card : std::initializer_list<Gtk::Widget*>{toolApproval_.get(), pageReadApproval_.get(),
                                                                 pageCaptureApproval_.get()})
        if (card) {
            releaseFocusWithin(*card);
            card->unparent();
        }
    for (auto& card : retired_)
        if (card->get_parent()) card->unparent();
}

Gtk::SizeRequestMode ChatApprovalStack::get_request_mode_vfunc() const {
    // Its cards wrap. A box or a layout manager asked while the stack stood empty keeps a
    // constant size for it, and a card that wraps was then given one line and drawn under the
    // composer: the stack lays its cards out itself.
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

// Across, the widest card decides; down, the heights add up with spacing between visible cards
// only. Three cards of 100 with a spacing of 8 need 3 * 100 + 2 * 8 = 316.
void ChatApprovalStack::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                      int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    int shown = 0;
    for (const Gtk::Widget* card = get_first_child(); card; card = card->get_next_sibling()) {
        if (!card->get_visible()) continue;
        int cardMinimum = 0, cardNatural = 0, a = 0, b = 0;
        card->measure(orientation, forSize, cardMinimum, cardNatural, a, b);
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            minimum = std::max(minimum, cardMinimum);
            natural = std::max(natural, cardNatural);
        } else {
            minimum += cardMinimum;
            natural += cardNatural;
            ++shown;
        }
    }
    if (shown > 1) {
        minimum += (shown - 1) * spacing_;
        natural += (shown - 1) * spacing_;
    }
}

void ChatApprovalStack::size_allocate_vfunc(int width, int, int) {
    int y = 0;
    for (Gtk::Widget* card = get_first_child(); card; card = card->get_next_sibling()) {
        if (!card->get_visible()) continue;
        int minimum = 0, natural = 0, a = 0, b = 0;
        // Each card gets its natural height for this width, the same figure measure_vfunc adds up.
        // The height given to the stack is not consulted, so a shorter allocation does not squeeze
        // the cards.
        card->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, a, b);
        card->size_allocate(Gtk::Allocation(0, y, width, natural), -1);
        y += natural + spacing_;
    }
}

void ChatApprovalStack::retire(std::unique_ptr<Gtk::Widget> card) {
    // A card usually goes from inside its own button's click: it is freed once that has returned.
    retired_.push_back(std::move(card));
    // Only the first parked card schedules the cleanup. Cards added before it runs are freed by
    // the same callback, and clearing the list lets the next one schedule again. The weak handle
    // makes the callback do nothing if the stack has gone by then.
    if (retired_.size() == 1)
        Glib::signal_idle().connect_once([weak = lifetime_.weak()] {
            if (auto* self = Lifetime<ChatApprovalStack>::get(weak)) self->retired_.clear();
        });
}

// Brings one card in line with its request. The same id keeps the existing widget, and with it the
// focus and scroll position; a new id replaces it; no request removes it. The new card goes in
// front of the sibling passed as before, or at the end when that is null.
template <class Card, class Request>
void ChatApprovalStack::follow(std::unique_ptr<Card>& card, const std::optional<Request>& request,
                               std::function<void(PageReadDecision, const Uuid&)> decide,
                               Gtk::Widget* before) {
    if (card && (!request || request->id != card->requestID())) {
        // The window would keep pointing at a focused answer until its next frame, and the
        // card may be freed before that comes.
        if (holdsFocus(*card)) focusLeft_ = true;
        // Focus is noted just before this call, because afterwards the card no longer holds it and
        // sync could not tell that the keyboard needs a new place.
        releaseFocusWithin(*card);
        card->unparent();
        // Moving out leaves card null, which is what lets the code below build the replacement in
        // the same call.
        retire(std::move(card));
    }
    if (!request || card) return;
    // The id is copied into the callback, so a click names the request its card was built for,
    // even if the session has moved on to another by then.
    card = std::make_unique<Card>(
        *request, [decide, id = request->id](PageReadDecision decision) { decide(decision, id); });
    gtk_widget_insert_before(GTK_WIDGET(card->gobj()), GTK_WIDGET(gobj()), before ? before->gobj() : nullptr);
}

void ChatApprovalStack::sync() {
    // Built from the last: each card goes before the one that follows it.
    follow(
        pageCaptureApproval_, session_.pageCaptureRequest.get(),
        [this](PageReadDecision decision, const Uuid& id) { session_.decideCapture(decision, id); }, nullptr);
    follow(
        pageReadApproval_, session_.pageReadRequest.get(),
        [this](PageReadDecision decision, const Uuid& id) { session_.decidePageRead(decision, id); },
        pageCaptureApproval_.get());
    // The tool card stands before the page-read card if there is one, else before the screenshot
    // card, else at the end.
    Gtk::Widget* afterTool =
        pageReadApproval_ ? static_cast<Gtk::Widget*>(pageReadApproval_.get()) : pageCaptureApproval_.get();
    follow(
        toolApproval_, session_.toolRequest.get(),
        [this](PageReadDecision decision, const Uuid& id) { session_.decideTool(decision, id); }, afterTool);
    // Visibility is settled before focus moves, since a hidden widget cannot take it. The exchange
    // below clears the flag even when no card is left, so a card that appears later does not pull
    // the keyboard to itself.
    set_visible(toolApproval_ || pageReadApproval_ || pageCaptureApproval_);
    // The keyboard goes on to the card that is left, at its first answer.
    if (std::exchange(focusLeft_, false) && get_first_child()) child_focus(Gtk::DirectionType::TAB_FORWARD);
}

ChatApprovalScroller::ChatApprovalScroller(ChatApprovalStack& stack) : stack_(stack) {
    scroller_.set_child(stack);
    // No horizontal scrolling: the cards must wrap to the column's width.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // Tabbing through the answers brings each into view.
    if (GtkWidget* viewport = gtk_scrolled_window_get_child(scroller_.gobj());
        viewport && GTK_IS_VIEWPORT(viewport))
        gtk_viewport_set_scroll_to_focus(GTK_VIEWPORT(viewport), TRUE);
    scroller_.set_parent(*this);
    set_visible(false);
}

ChatApprovalScroller::~ChatApprovalScroller() { scroller_.unparent(); }

// Reads the stack's own visible flag, which does not depend on its parents, so a hidden scroller
// can still learn that cards have appeared.
void ChatApprovalScroller::sync() { set_visible(stack_.get_visible()); }

Gtk::SizeRequestMode ChatApprovalScroller::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void ChatApprovalScroller::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                         int& natural, int& minimumBaseline, int& naturalBaseline) const {
    // The minimum stays that of the scrolled window, which is what allows the column to shrink
    // this widget below the height of its cards.
    scroller_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    if (orientation == Gtk::Orientation::VERTICAL) {
        // The scrolled window measures its child without the width it will have, and wrapped
        // answers then got one line: the cards are measured at the width given.
        int stackMinimum = 0, stackNatural = 0, a = 0, b = 0;
        stack_.measure(orientation, forSize, stackMinimum, stackNatural, a, b);
        // Never below the minimum: with a minimum of 40, cards of 300 give a natural height of
        // 300, and cards of 20 give 40. Given only 200 of those 300, the rest scrolls.
        natural = std::max(minimum, stackNatural);
    }
    minimumBaseline = naturalBaseline = -1;
}

void ChatApprovalScroller::size_allocate_vfunc(int width, int height, int) {
    scroller_.size_allocate(Gtk::Allocation(0, 0, width, height), -1);
}

}  // namespace mirl
