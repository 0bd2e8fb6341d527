/*
 * Turns the chat's state into the entries of a pop-up button and turns a chosen entry into a call
 * to a handler. update() computes a fresh menu model, keeps it in menu_ and passes on to the
 * button only what differs. choose(), run from the button's signal or called directly, looks its
 * index up in that same menu_, so the button's items and menu_ must stay in the same order.
 */
#include "gui/ai/ChatModelMenu.h"

#include <limits>

#include "gui/sites/TarnveldIcon.h"

namespace mirl {

ChatModelMenu::ChatModelMenu(Handlers handlers)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), handlers_(std::move(handlers)) {
    add_css_class("mirl-chat-model-menu");
    set_halign(Gtk::Align::END);
    popUp_.set_size_request(-1, 28);
    // As wide as its title where the row has room; the row cuts it in the middle where not.
    popUp_.setMaximumWidth(std::numeric_limits<double>::infinity());
    setAccessibleLabel(popUp_.button(), "chat model");
    popUp_.button().set_tooltip_text("choose a model for new questions");
    popUp_.signalChosen().connect([this](std::size_t index) { choose(index); });
    append(popUp_);
}

void ChatModelMenu::update(const ChatModelMenuInput& input) {
    ChatModelMenuModel menu = chatModelMenu(input);
    // Only titles and check marks are compared, since those are what change in the items as shown.
    // menu_ is replaced even when they match, so that choose() reads current providers and model
    // IDs.
    bool sameEntries = menu.entries.size() == menu_.entries.size();
    for (std::size_t i = 0; sameEntries && i < menu.entries.size(); ++i)
        sameEntries = menu.entries[i].title == menu_.entries[i].title &&
                      menu.entries[i].checked == menu_.entries[i].checked;
    menu_ = std::move(menu);
    if (!sameEntries) {
        std::vector<PopUpButton::Item> items;
        for (const auto& entry : menu_.entries)
            items.push_back({entry.title, entry.checked ? "object-select-symbolic" : "",
                             entry.kind == ChatModelMenuEntry::Kind::separator});
        popUp_.setItems(std::move(items));
    }
    if (popUp_.selected() != menu_.selected) popUp_.select(menu_.selected);
    if (popUp_.shownTitle() != menu_.title) popUp_.setShownTitle(menu_.title);
}

void ChatModelMenu::choose(std::size_t index) {
    // An index past the end, as from an empty menu, does nothing.
    if (index >= menu_.entries.size()) return;
    // The handlers may rebuild the menu: act on a copy of the entry.
    const ChatModelMenuEntry entry = menu_.entries[index];
    switch (entry.kind) {
        case ChatModelMenuEntry::Kind::automatic:
            handlers_.selectAutomatic();
            return;
        case ChatModelMenuEntry::Kind::provider:
            // The optional is dereferenced unchecked: a provider entry must carry its provider,
            // and a model entry both provider and model ID.
            handlers_.changeProvider(*entry.provider);
            return;
        case ChatModelMenuEntry::Kind::model:
            handlers_.changeModel(*entry.provider, *entry.modelID);
            return;
        case ChatModelMenuEntry::Kind::effort:
            handlers_.changeReasoningEffort(entry.effort);
            return;
        case ChatModelMenuEntry::Kind::separator:
            return;
    }
}

}  // namespace mirl
