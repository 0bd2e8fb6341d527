#pragma once

#include <memory>

#include "gui/settings/SettingsPane.h"

namespace mirl {

class BrowserApplication;
class ClaudeConnectionView;

// The intelligence pane: the AI features switch, the routes of the default model, quick search
// and side chat, the AI web search engine, page summaries, the connections and the saved-chat
// options. It keeps no setting of its own: every row reads the preferences anew at each change
// of the window, the application or the Claude account.
class AISettingsView : public SettingsPane {
public:
    AISettingsView(BrowserWindowState& window, SettingsRoot& root, BrowserApplication& application);
    ~AISettingsView() override;

    ClaudeConnectionView& claudeConnection() { return *claude_; }

private:
    struct MenuRow;
    MenuRow& addMenuRow(SettingsGroup& group, const std::string& anchor);

    BrowserApplication& application_;
    ClaudeConnectionView* claude_ = nullptr;
    std::vector<std::unique_ptr<MenuRow>> menus_;
    std::vector<sigc::connection> changes_;
};

}  // namespace mirl
