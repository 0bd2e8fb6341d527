#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <optional>
#include <string>

#include "core/ai/ChatModelChoice.h"
#include "gui/ui/PopUpButton.h"

namespace mirl {

// The composer's menu of providers, models and thinking efforts. It shows what the chat will
// use and reports the user's choice; what a choice changes is decided by its handlers.
class ChatModelMenu : public Gtk::Box {
public:
    struct Handlers {
        std::function<void(AIProvider)> changeProvider;
        std::function<void()> selectAutomatic;
        std::function<void(AIProvider, const std::string&)> changeModel;
        std::function<void(const std::optional<std::string>&)> changeReasoningEffort;
    };

    explicit ChatModelMenu(Handlers handlers);

    void update(const ChatModelMenuInput& input);
    PopUpButton& popUp() { return popUp_; }
    const ChatModelMenuModel& menu() const { return menu_; }
    // Does what choosing the entry at `index` does.
    void choose(std::size_t index);

private:
    Handlers handlers_;
    // It names the provider and model in its own words ("ChatGPT · GPT Test · high"), not an
    // item's title, so it is as wide as those words.
    PopUpButton popUp_{PopUpButton::Sizing::shownTitle};
    ChatModelMenuModel menu_;
};

}  // namespace mirl
