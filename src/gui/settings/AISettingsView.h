#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ai/ChatGPTAccountSettings.h"
#include "gui/settings/SettingsPane.h"

namespace mirl {

class BrowserApplication;
class ChatGPTConnectionView;
class ClaudeConnectionView;

// The intelligence pane: the AI features switch, the routes of the default model, quick search
// and side chat, the AI web search engine, page summaries, the connections and the saved-chat
// options. It keeps no setting of its own: every row reads the preferences anew at each change
// of the window, the application or the Claude account.
class AISettingsView : public SettingsPane {
public:
    AISettingsView(WindowContext& window, SettingsRoot& root, BrowserApplication& application);
    ~AISettingsView() override;

    ClaudeConnectionView& claudeConnection() { return *claude_; }
    // The blocks of the ChatGPT connections, in the list's order.
    const std::vector<std::unique_ptr<ChatGPTConnectionView>>& chatGPTConnections() const {
        return chatGPTViews_;
    }
    const std::vector<Gtk::Button*>& removeConnectionButtons() const { return removeButtons_; }
    Gtk::Button& addChatGPTButton() { return *addChatGPT_; }

private:
    struct MenuRow;
    MenuRow& addMenuRow(SettingsGroup& group, const std::string& anchor);

    // Keeps one block per connection, made anew when the list changes, and reads their state.
    std::vector<ChatGPTConnectionEntry> syncChatGPTBlocks();

    BrowserApplication& application_;
    Gtk::Box chatGPTBlocks_{Gtk::Orientation::VERTICAL, 16};
    Gtk::Button* addChatGPT_ = nullptr;
    std::vector<std::string> shownChatGPT_;
    std::vector<std::unique_ptr<ChatGPTConnectionView>> chatGPTViews_;
    std::vector<Gtk::Button*> removeButtons_;
    ClaudeConnectionView* claude_ = nullptr;
    std::vector<std::unique_ptr<MenuRow>> menus_;
    std::vector<sigc::connection> changes_;
};

}  // namespace mirl
