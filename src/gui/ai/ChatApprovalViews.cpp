#include "gui/ai/ChatApprovalViews.h"

#include <glibmm/main.h>

#include "core/ai/ChatComposerRules.h"
#include "core/ai/ChatSession.h"
#include "gui/ai/ChatControlStyle.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

namespace {

void styleCard(Gtk::Box& card) {
    card.add_css_class("mirl-chat-approval");
    card.set_halign(Gtk::Align::FILL);
}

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
        choice.button.signal_clicked().connect([decide, decision = choice.decision] { decide(decision); });
        choice.button.set_parent(*this);
    }
}

ChatApprovalActions::~ChatApprovalActions() {
    for (auto* button : {&allow_, &allowAll_, &deny_}) button->unparent();
}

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
        minimum = std::max(w.allow + spacing + w.deny, w.allowAll);
        natural = w.allow + w.allowAll + w.deny + 2 * spacing;
        return;
    }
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
    return deny_;
}

ChatToolApprovalView::ChatToolApprovalView(const ChatToolRequest& request,
                                           std::function<void(PageReadDecision)> decide)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), requestID_(request.id), actions_(std::move(decide)) {
    styleCard(*this);
    const bool search = request.kind == "search_web";
    captionLabel(title_, search ? "allow web search?" : "allow site fetch?", "mirl-chat-approval-title");
    captionLabel(value_, request.value, "mirl-chat-approval-value");
    value_.set_selectable(true);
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
        title->set_wrap(false);
        title->set_ellipsize(Pango::EllipsizeMode::END);
        auto* address = Gtk::make_managed<Gtk::Label>();
        captionLabel(*address, source.url, "mirl-chat-approval-note");
        address->set_selectable(true);
        entry->append(*title);
        entry->append(*address);
        sources_.append(*entry);
    }
    append(sources_);
    captionLabel(
        note_,
        "readable text is shared with the selected model. allow all applies to this chat; don’t allow uses "
        "snippets.",
        "mirl-chat-approval-note");
    append(note_);
    append(actions_);
}

ChatApprovalStack::ChatApprovalStack(ChatSession& session, int spacing)
    : Gtk::Box(Gtk::Orientation::VERTICAL, spacing), session_(session) {
    set_visible(false);
}

void ChatApprovalStack::retire(std::unique_ptr<Gtk::Widget> card) {
    // A card usually goes from inside its own button's click: it is freed once that has returned.
    retired_.push_back(std::move(card));
    if (retired_.size() == 1)
        Glib::signal_idle().connect_once([weak = lifetime_.weak()] {
            if (auto* self = Lifetime<ChatApprovalStack>::get(weak)) self->retired_.clear();
        });
}

void ChatApprovalStack::sync() {
    const auto& tool = session_.toolRequest.get();
    if (toolApproval_ && (!tool || tool->id != toolApproval_->requestID())) {
        remove(*toolApproval_);
        retire(std::move(toolApproval_));
    }
    if (tool && !toolApproval_) {
        toolApproval_ = std::make_unique<ChatToolApprovalView>(
            *tool, [this, id = tool->id](PageReadDecision decision) { session_.decideTool(decision, id); });
        prepend(*toolApproval_);
    }
    const auto& pages = session_.pageReadRequest.get();
    if (pageReadApproval_ && (!pages || pages->id != pageReadApproval_->requestID())) {
        remove(*pageReadApproval_);
        retire(std::move(pageReadApproval_));
    }
    if (pages && !pageReadApproval_) {
        pageReadApproval_ = std::make_unique<PageReadApprovalView>(
            *pages,
            [this, id = pages->id](PageReadDecision decision) { session_.decidePageRead(decision, id); });
        append(*pageReadApproval_);
    }
    set_visible(toolApproval_ || pageReadApproval_);
}

}  // namespace mirl
